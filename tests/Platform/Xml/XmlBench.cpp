// Loading and querying a representative FDT-like parameter document (a few
// hundred elements, default namespace plus the fdt prefix) through the DOM of
// the platform layer, and side by side through raw libxml2 parsing and XPath,
// to keep the layer's overhead in view.
#include "Platform/ComDef.h"
#include "Platform/MsXml.h"
#include "Platform/ObjBase.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <string>

namespace
{
// The code builds one parameter document in memory and times three jobs on it: loading, querying,
// and both together. Each job runs once through the platform layer's DOM and once through plain
// libxml2, so the results can be read in pairs. Every benchmark takes its text from the same
// cached string. The two query sets are written to select the same nodes, which keeps the pairs
// comparable only while both sets change together.
std::string MakeDocument()
{
    std::string text = "<?xml version='1.0'?>\n<FDT xmlns='x-schema:DTMParameterSchema.xml' "
                       "xmlns:fdt='x-schema:FDTDataTypesSchema.xml' fdt:dataSetState='allPublished'>\n"
                       "\t<DtmDevice fdt:tag='TT 101' fdt:id='dev'>\n"
                       "\t\t<BusInformation><SlaveAddress slaveAddress='3' fdt:readAccess='1'/></BusInformation>\n"
                       "\t\t<ExportedVariables><fdt:DtmVariables>\n";
    for (int group = 0; group < 20; ++group)
    {
        text += "\t\t\t<fdt:DtmVariables>\n";
        for (int i = 0; i < 15; ++i)
        {
            const std::string n = std::to_string(group * 15 + i);
            text += "\t\t\t\t<fdt:DtmVariable name='V" + n + "' fdt:tag='tag" + n +
                    "' descriptor='Value {" + n + "}'><fdt:Value><fdt:Variant><fdt:NumberData value='" + n +
                    ".5'/></fdt:Variant></fdt:Value></fdt:DtmVariable>\n";
        }
        text += "\t\t\t</fdt:DtmVariables>\n";
    }
    text += "\t\t</fdt:DtmVariables></ExportedVariables>\n\t</DtmDevice>\n</FDT>\n";
    return text;
}

// Built on the first call and kept for the life of the process, so all benchmarks share one string
// and the reference stays valid.
const std::string& Document()
{
    static const std::string text = MakeDocument();
    return text;
}

// With 20 groups of 15 variables these select 1, 300, 1 and 300 nodes.
const char* const kOurQueries[] = {
    "//fdt:DtmVariable[@name='V150']/@fdt:tag",
    "/FDT/DtmDevice/ExportedVariables/fdt:DtmVariables//fdt:DtmVariable",
    "//BusInformation/SlaveAddress/@slaveAddress",
    "//fdt:NumberData/@value",
};
// XPath 1.0 matches an unprefixed name only to elements without a namespace, so names from the
// document's default namespace need the prefix d here.
const char* const kRawQueries[] = {
    "//fdt:DtmVariable[@name='V150']/@fdt:tag",
    "/d:FDT/d:DtmDevice/d:ExportedVariables/fdt:DtmVariables//fdt:DtmVariable",
    "//d:BusInformation/d:SlaveAddress/@slaveAddress",
    "//fdt:NumberData/@value",
};

IXMLDOMDocument2Ptr NewDocument()
{
    IXMLDOMDocument2Ptr doc;
    doc.CreateInstance(CLSID_DOMDocument30, nullptr, CLSCTX_INPROC_SERVER);
    // Loading is synchronous and unvalidated, so a finished loadXML means the tree is ready to
    // query.
    doc->Putasync(VARIANT_FALSE);
    doc->PutvalidateOnParse(VARIANT_FALSE);
    return doc;
}

long RunOurQueries(IXMLDOMDocument2* doc)
{
    long found = 0;
    for (const char* q : kOurQueries)
        found += doc->selectNodes(q)->Getlength();
    // V299 is the last variable written (19 * 15 + 14), so a search in document order passes the
    // other 299 first. It brings the total to 603.
    found += doc->selectSingleNode("//fdt:DtmVariable[@name='V299']") ? 1 : 0;
    return found;
}

long RunRawQueries(xmlDocPtr doc)
{
    long found = 0;
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    // The prefixes exist only in this context and must be registered before the first expression
    // that uses them.
    xmlXPathRegisterNs(ctx, BAD_CAST "d", BAD_CAST "x-schema:DTMParameterSchema.xml");
    xmlXPathRegisterNs(ctx, BAD_CAST "fdt", BAD_CAST "x-schema:FDTDataTypesSchema.xml");
    for (const char* q : kRawQueries)
    {
        xmlXPathObjectPtr r = xmlXPathEvalExpression(BAD_CAST q, ctx);
        // The condition covers both a failed evaluation (null result) and an empty set, for which
        // nodesetval may be null.
        found += r && r->nodesetval ? r->nodesetval->nodeNr : 0;
        xmlXPathFreeObject(r);
    }
    // The parentheses make [1] pick the first match of the whole document, the counterpart of
    // selectSingleNode. Without them it would apply per parent.
    xmlXPathObjectPtr r = xmlXPathEvalExpression(BAD_CAST "(//fdt:DtmVariable[@name='V299'])[1]", ctx);
    found += r && r->nodesetval ? r->nodesetval->nodeNr : 0;
    xmlXPathFreeObject(r);
    // Frees the context only; the document still belongs to the caller.
    xmlXPathFreeContext(ctx);
    return found;
}

xmlDocPtr RawParse()
{
    // Dropping blank nodes keeps the indentation out of the tree, as the layer does on load. The
    // caller owns the result and must release it with xmlFreeDoc.
    return xmlReadMemory(Document().data(), static_cast<int>(Document().size()), nullptr, "UTF-8",
                         XML_PARSE_NONET | XML_PARSE_NOBLANKS);
}

void BM_Load_Layer(benchmark::State& state)
{
    // Converted before the loop, so the timing leaves out the change from UTF-8 to a BSTR.
    const _bstr_t text(Document().c_str());
    // One document object serves all iterations; each loadXML replaces the content of the one
    // before.
    IXMLDOMDocument2Ptr doc = NewDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(doc->loadXML(text));
}
BENCHMARK(BM_Load_Layer);

void BM_Load_RawLibxml2(benchmark::State& state)
{
    for (auto _ : state)
    {
        xmlDocPtr doc = RawParse();
        benchmark::DoNotOptimize(doc);
        // Freed inside the loop, so the timing includes tearing down the tree and memory does not
        // grow with the iteration count.
        xmlFreeDoc(doc);
    }
}
BENCHMARK(BM_Load_RawLibxml2);

void BM_Query_Layer(benchmark::State& state)
{
    IXMLDOMDocument2Ptr doc = NewDocument();
    doc->loadXML(Document().c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(RunOurQueries(doc));
}
BENCHMARK(BM_Query_Layer);

void BM_Query_RawLibxml2(benchmark::State& state)
{
    // Parsed once before the loop, so only the queries are timed.
    xmlDocPtr doc = RawParse();
    for (auto _ : state)
        benchmark::DoNotOptimize(RunRawQueries(doc));
    xmlFreeDoc(doc);
}
BENCHMARK(BM_Query_RawLibxml2);

void BM_LoadAndQuery_Layer(benchmark::State& state)
{
    const _bstr_t text(Document().c_str());
    for (auto _ : state)
    {
        // A new object per iteration, so unlike BM_Load_Layer this also times creating,
        // configuring and releasing the document.
        IXMLDOMDocument2Ptr doc = NewDocument();
        doc->loadXML(text);
        benchmark::DoNotOptimize(RunOurQueries(doc));
    }
}
BENCHMARK(BM_LoadAndQuery_Layer);

void BM_LoadAndQuery_RawLibxml2(benchmark::State& state)
{
    for (auto _ : state)
    {
        xmlDocPtr doc = RawParse();
        benchmark::DoNotOptimize(RunRawQueries(doc));
        xmlFreeDoc(doc);
    }
}
BENCHMARK(BM_LoadAndQuery_RawLibxml2);
} // namespace
