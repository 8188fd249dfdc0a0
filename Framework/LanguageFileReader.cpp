#include "Framework/LanguageFileReader.h"

#include "Platform/WideText.h"
#include "Platform/Xml/XmlParser.h"

#include <libxml/tree.h>

namespace
{
bool IsElement(const xmlNode* node, const char* name)
{
    return node != nullptr && node->type == XML_ELEMENT_NODE &&
           xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(name)) != 0;
}

const char* Chars(const xmlChar* text)
{
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// The value of the element's attribute `name`, as the DOM's getAttribute
// gives it, in UTF-8 (`buffer` holds it when it is not one text node).
bool AttributeOf(const xmlNode* element, const char* name, std::string& buffer, std::string_view& value)
{
    if (element == nullptr || element->type != XML_ELEMENT_NODE)
        return false;
    for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next)
    {
        if (xmlStrEqual(attribute->name, reinterpret_cast<const xmlChar*>(name)) == 0)
            continue;
        const xmlNode* child = attribute->children;
        if (child != nullptr && child->next == nullptr)
        {
            value = Chars(child->content);
            return true;
        }
        buffer.clear();
        for (; child != nullptr; child = child->next)
            buffer += Chars(child->content);
        value = buffer;
        return true;
    }
    return false;
}

// The element's text, as the DOM's text gives it: its descendant text and
// CDATA nodes in document order (the parser has dropped the blank ones).
std::u16string TextOf(const xmlNode* element)
{
    std::string utf8;
    const xmlNode* node = element->children;
    while (node != nullptr)
    {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
            utf8 += Chars(node->content);
        else if (node->type == XML_ELEMENT_NODE && node->children != nullptr)
        {
            node = node->children;
            continue;
        }
        while (node != nullptr && node->next == nullptr)
        {
            node = node->parent;
            if (node == element)
                return Utf8ToWide(utf8);
        }
        if (node != nullptr)
            node = node->next;
    }
    return Utf8ToWide(utf8);
}

// False for what the walk does not read as the DOM does: a namespace (on
// the element or an attribute) or an attribute value other than plain text.
bool IsPlainElement(const xmlNode* element)
{
    if (element->ns != nullptr || element->nsDef != nullptr)
        return false;
    for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next)
    {
        if (attribute->ns != nullptr)
            return false;
        for (const xmlNode* child = attribute->children; child != nullptr; child = child->next)
            if (child->type != XML_TEXT_NODE)
                return false;
    }
    return true;
}

class CWalk
{
public:
    // False when the tree holds what only the DOM reads.
    bool Visit(const xmlNode* node)
    {
        switch (node->type)
        {
        case XML_ELEMENT_NODE:
            if (!IsPlainElement(node))
                return false;
            Gather(node);
            return true;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            return true;
        default:
            return false; // document types, entity references and the like
        }
    }

    CLanguageDocument::Languages languages;
    CLanguageDocument::TextsByCode texts;

private:
    void Gather(const xmlNode* element)
    {
        std::string_view first;
        std::string_view second;
        if (IsElement(element, "language") && IsElement(element->parent, "languages"))
        {
            if (AttributeOf(element, "lcid", m_first, first) && AttributeOf(element, "code", m_second, second))
                languages.emplace_back(Utf8ToWide(first), Utf8ToWide(second));
        }
        else if (IsElement(element, "locale") && AttributeOf(element, "code", m_first, first) &&
                 AttributeOf(element->parent, "key", m_second, second))
            TextsOfCode(first).insert_or_assign(Utf8ToWide(second), TextOf(element));
    }

    // The texts of the code (most locales follow one of the code before).
    CLanguageTexts::Source& TextsOfCode(std::string_view code)
    {
        if (m_last == nullptr || code != m_lastCode)
        {
            m_last = &texts[Utf8ToWide(code)];
            m_lastCode = code;
        }
        return *m_last;
    }

    std::string m_first;
    std::string m_second;
    std::string m_lastCode;
    CLanguageTexts::Source* m_last = nullptr;
};
} // namespace

std::shared_ptr<const CLanguageDocument> CLanguageFileReader::Read(std::string_view bytes, const std::string& url)
{
    kr70::xml::ParseOutcome parsed = kr70::xml::ParseBytes(bytes, url);
    if (parsed.doc == nullptr)
        return nullptr;
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(parsed.doc, xmlFreeDoc);
    if (doc->intSubset != nullptr || doc->extSubset != nullptr)
        return nullptr;
    CWalk walk;
    // Every node in document order (the order of the DOM's "//" queries).
    const xmlNode* node = doc->children;
    while (node != nullptr)
    {
        if (!walk.Visit(node))
            return nullptr;
        if (node->type == XML_ELEMENT_NODE && node->children != nullptr)
        {
            node = node->children;
            continue;
        }
        while (node != nullptr && node->next == nullptr)
            node = node->parent == reinterpret_cast<const xmlNode*>(doc.get()) ? nullptr : node->parent;
        if (node != nullptr)
            node = node->next;
    }
    return std::make_shared<const CLanguageDocument>(std::move(walk.languages), walk.texts);
}
