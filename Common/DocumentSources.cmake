# The common library's documents: the audit-trail event, the user
# documentation and the XML helpers they share with the control libraries.
target_sources(kr70_common PRIVATE
  AuditTrailEvent.cpp
  AuditTrailEvent.h
  GlobalUtilities.cpp
  GlobalUtilities.h
  UserDocumentation.cpp
  UserDocumentation.h
)
