# Logger, XML loader and schema validation, XML utilities and comparison,
# language support and attribute translation, ids and schema versions, path
# helpers, the DTM library's audit-trail event document and what was
# found for texts validated against the schema cache.
target_sources(kr70_framework PRIVATE
  AuditTrailEvent.cpp
  AuditTrailEvent.h
  SchemaCacheMemo.cpp
  SchemaCacheMemo.h
  DeviceModelLogger.cpp
  DeviceModelLogger.h
  IdGenerator.cpp
  IdGenerator.h
  LanguageDocument.cpp
  LanguageDocument.h
  LanguageFileCache.cpp
  LanguageFileCache.h
  LanguageFileReader.cpp
  LanguageFileReader.h
  LanguageSupport.h
  LanguageSupportImpl.cpp
  LanguageSupportImpl.h
  LanguageTexts.cpp
  LanguageTexts.h
  Logger.cpp
  Logger.h
  NamespaceManager.cpp
  NamespaceManager.h
  Paths.cpp
  Paths.h
  StampedFiles.cpp
  StampedFiles.h
  SchemaVersion.cpp
  SchemaVersion.h
  Translator.cpp
  Translator.h
  XMLComparer.cpp
  XMLComparer.h
  XMLLoader.h
  XMLLoaderImpl.cpp
  XMLLoaderImpl.h
  XMLNodeListReader.cpp
  XMLNodeListReader.h
  XMLNodeWriter.cpp
  XMLNodeWriter.h
  XMLUtilities.cpp
  XMLUtilities.h
  XmlTextTemplate.cpp
  XmlTextTemplate.h
)
# The language file reader walks the tree of the platform's parser (libxml2).
target_link_libraries(kr70_framework PRIVATE PkgConfig::LIBXML2)
