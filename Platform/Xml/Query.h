// Query: a compiled selection pattern in the parser's default selection
// language (see Platform/MsXml.h for the forms and their meaning). Compile
// refuses anything outside those forms with a message; a compiled query is
// immutable and may be evaluated any number of times (QueryEvaluator).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kr70::xml
{
struct UnionExpr;
struct BoolExpr;

struct NameTest
{
    enum class Kind
    {
        AnyName,     // "*"
        AnyInPrefix, // "p:*"
        Name,        // "local" or "p:local"
    };
    Kind kind = Kind::Name;
    std::string prefix; // empty: no prefix
    std::string local;
};

struct Predicate
{
    bool isIndex = false;
    long index = 0; // 0-based, when isIndex
    std::unique_ptr<BoolExpr> condition;
};

struct Step
{
    enum class Axis
    {
        Child,
        Attribute,
        Self,   // "."
        Parent, // ".."
    };
    Axis axis = Axis::Child;
    bool fromDescendants = false; // preceded by "//": applies to every descendant-or-self of the context
    NameTest test;
    std::vector<Predicate> predicates;
};

struct LocationPath
{
    bool absolute = false;           // starts at the root
    std::unique_ptr<UnionExpr> group; // "( ... )" primary; the steps continue from its result
    std::vector<Step> steps;
};

struct UnionExpr
{
    std::vector<LocationPath> paths;
};

struct Operand
{
    enum class Kind
    {
        Path,
        Literal,
        Number,
    };
    Kind kind = Kind::Path;
    std::unique_ptr<UnionExpr> path;
    std::string literal;
    double number = 0;
};

struct BoolExpr
{
    enum class Kind
    {
        Or,
        And,
        Not,
        Exists,   // the path selects something
        Equal,    // left = right
        NotEqual, // left != right
    };
    Kind kind = Kind::Exists;
    std::vector<std::unique_ptr<BoolExpr>> operands; // Or, And, Not
    Operand left;                                    // Exists, Equal, NotEqual
    Operand right;                                   // Equal, NotEqual
};

class Query
{
public:
    // `text` is UTF-8. Null with `error` set when the text is not a query of the supported forms.
    static std::unique_ptr<Query> Compile(std::string_view text, std::string& error);
    // The compiled query for a UTF-16 text, shared from the calling thread's cache of
    // recently compiled texts (the same few queries are asked on node after node); null
    // with `error` set as Compile. The cache is per thread, so no lock is taken, and
    // bounded: when full it is emptied and filled again.
    static std::shared_ptr<const Query> CompileShared(std::u16string_view text, std::string& error);

    const UnionExpr& Root() const noexcept { return m_root; }
    // True when the query is one absolute or relative path without unions.
    bool IsSinglePath() const noexcept { return m_root.paths.size() == 1 && !m_root.paths[0].group; }
    // The attribute step when the query names an attribute of the context node and
    // nothing else ("@name", "./@name", "././@p:name"; no predicates): such a query
    // is answered from the context's attribute list alone. Null for every other query.
    const Step* ContextAttribute() const noexcept { return m_contextAttribute; }

private:
    UnionExpr m_root;
    const Step* m_contextAttribute = nullptr;
};
} // namespace kr70::xml
