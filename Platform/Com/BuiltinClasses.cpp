// The platform's own COM classes: created in-process by class id, without
// registry entries (see ObjBase.h for the look-up order).
//
// HOW TO ADD A CLASS: declare the facility's class-object function below and
// add ONE line to RegisterPlatformClasses():
//
//   HRESULT Kr70Xml_DOMDocument30_GetClassObject(REFIID riid, void** ppv);   // Platform/Xml/...
//   ...
//   Kr70RegisterBuiltinClass(CLSID_DOMDocument30, &Kr70Xml_DOMDocument30_GetClassObject);
//
// The function hands out the class factory (IClassFactory) of the class; it
// lives in the facility's own sources. The table is filled once, on the first
// class look-up (no global constructors); a later Kr70RegisterBuiltinClass of
// the same class id (a test's fake, for example) replaces the entry.
#include "Platform/Com/ClassTable.h"

// Class-object functions of the platform facilities (one line each).
#include "Platform/Git.h" // Kr70GetGlobalInterfaceTableClassObject (Platform/Threads)
#include "Platform/MsXml.h" // Kr70Xml_DOMDocument30_GetClassObject, Kr70Xml_XMLSchemaCache30_GetClassObject (Platform/Xml)

namespace kr70::com
{
void RegisterPlatformClasses()
{
    // One line per class.
    Kr70RegisterBuiltinClass(CLSID_StdGlobalInterfaceTable, &Kr70GetGlobalInterfaceTableClassObject);
    Kr70RegisterBuiltinClass(CLSID_DOMDocument30, &Kr70Xml_DOMDocument30_GetClassObject);
    Kr70RegisterBuiltinClass(CLSID_XMLSchemaCache30, &Kr70Xml_XMLSchemaCache30_GetClassObject);
}
} // namespace kr70::com
