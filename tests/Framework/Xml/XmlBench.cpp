// Loading a representative FDT document (the parameter document with its
// exported variables) and running the readers' queries on it: through the
// framework's loader and utilities, and side by side through a plain libxml2
// parse and XPath evaluation of the same queries.
#include "Framework/XMLLoaderImpl.h"
#include "Framework/XMLUtilities.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
// Binary mode hands the bytes to both parsers unchanged.
std::string ReadSample()
{
    std::ifstream in(std::string(KR70_SOURCE_DIR) + "/tests/data/fdt/ParameterDocument.xml", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file is read on the first call and kept for the process. The benchmarks fetch it before
// their timed loops, so disk access stays out of the measurements.
const std::string& Sample()
{
    static const std::string text = ReadSample();
    return text;
}

// The readers' queries, in the selection language and in XPath 1.0 with the
// document's namespaces bound (d: the default namespace).
struct Query
{
    // The two members of a row must select the same nodes, or the timings stop being comparable.
    const char16_t* pattern;
    const char* xpath;
};
// In XPath 1.0 an unprefixed element name means no namespace, so FDT becomes d:FDT. Unprefixed
// attributes have no namespace, which is why @slaveAddress is the same in both columns.
const Query kQueries[] = {
    {u"//FDT/DtmDevice/@fdt:tag", "//d:FDT/d:DtmDevice/@fdt:tag"},
    {u"/FDT/DtmDevice/ExportedVariables", "/d:FDT/d:DtmDevice/d:ExportedVariables"},
    {u"//BusInformation/SlaveAddress/@slaveAddress", "//d:BusInformation/d:SlaveAddress/@slaveAddress"},
    {u"//fdt:DtmDeviceType/fdt:VersionInformation/@name", "//fdt:DtmDeviceType/fdt:VersionInformation/@name"},
    {u"//fdt:DtmVariable[@name='pressureUnits']//fdt:EnumeratorEntry/@index",
     "//fdt:DtmVariable[@name='pressureUnits']//fdt:EnumeratorEntry/@index"},
    {u"//fdt:DtmVariable[@name='tag']//fdt:StringData/@string", "//fdt:DtmVariable[@name='tag']//fdt:StringData/@string"},
};

void LoaderAndQueries(benchmark::State& state)
{
    // Converting the text once outside the loop leaves parsing and querying as the timed work.
    const _bstr_t text(Sample().c_str());
    for (auto _ : state)
    {
        IXMLDOMDocument2Ptr document = GetXMLLoader()->LoadFromString(text, false, GetFdtCommonNamespaceManager());
        for (const Query& query : kQueries)
            benchmark::DoNotOptimize(CXMLUtilities::GetNodeValue(document, query.pattern, false));
    }
}
BENCHMARK(LoaderAndQueries);

void RawLibxml2(benchmark::State& state)
{
    const std::string& text = Sample();
    for (auto _ : state)
    {
        // The options forbid network access and drop ignorable blank nodes.
        xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                           XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        xmlXPathContextPtr context = xmlXPathNewContext(document);
        // Bindings belong to the XPath context, and the context to one document, so both prefixes
        // are registered again in each iteration.
        xmlXPathRegisterNs(context, BAD_CAST "d", BAD_CAST "x-schema:DTMParameterSchema.xml");
        xmlXPathRegisterNs(context, BAD_CAST "fdt", BAD_CAST "x-schema:FDTDataTypesSchema.xml");
        for (const Query& query : kQueries)
        {
            xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST query.xpath, context);
            // An evaluation may fail or match nothing; reading the first node is allowed only
            // after these checks.
            if (result && result->nodesetval && result->nodesetval->nodeNr > 0)
            {
                // The content is a newly allocated string, so it has to be released with xmlFree
                // in the same pass.
                xmlChar* value = xmlNodeGetContent(result->nodesetval->nodeTab[0]);
                benchmark::DoNotOptimize(value);
                xmlFree(value);
            }
            xmlXPathFreeObject(result);
        }
        // The context refers to the document and is therefore freed before it.
        xmlXPathFreeContext(context);
        xmlFreeDoc(document);
    }
}
BENCHMARK(RawLibxml2);

// Only the parse, both ways.
void LoaderParseOnly(benchmark::State& state)
{
    const _bstr_t text(Sample().c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(GetXMLLoader()->LoadFromString(text, false));
}
BENCHMARK(LoaderParseOnly);

void RawLibxml2ParseOnly(benchmark::State& state)
{
    const std::string& text = Sample();
    for (auto _ : state)
    {
        xmlDocPtr document = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                           XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        // Keeps the compiler from treating the parsed tree as unused.
        benchmark::DoNotOptimize(document);
        // Freeing inside the loop counts the teardown as part of the cost and keeps memory from
        // growing with the iterations.
        xmlFreeDoc(document);
    }
}
BENCHMARK(RawLibxml2ParseOnly);
} // namespace
