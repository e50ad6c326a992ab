# The server's sources, named once for its own build and for the fuzzers'
# build of them (fuzz/appserver), which leaves out the command line: the
# fuzzers do not reach it.
set(appserver_sources
  src/AddressSet.cpp
  src/AppConfig.cpp
  src/AnswerBody.cpp
  src/AppServer.cpp
  src/CompanyStore.cpp
  src/Database.cpp
  src/DatabaseUnavailable.cpp
  src/DocumentFiles.cpp
  src/DocumentStore.cpp
  src/FailureKind.cpp
  src/FileFailure.cpp
  src/GenericCommands.cpp
  src/HeldFolder.cpp
  src/HttpError.cpp
  src/HttpServer.cpp
  src/IndexRowCursor.cpp
  src/Identity.cpp
  src/JsonText.cpp
  src/Metrics.cpp
  src/PasswordCheckPool.cpp
  src/PasswordHash.cpp
  src/PathMapper.cpp
  src/ProxyHeader.cpp
  src/RequestFraming.cpp
  src/RequestId.cpp
  src/RequestLimits.cpp
  src/RequestLog.cpp
  src/RightQuery.cpp
  src/Router.cpp
  src/SampleSeeder.cpp
  src/SessionRoutes.cpp
  src/ProviderAnswer.cpp
  src/SignOnThrottle.cpp
  src/TlsContext.cpp
  src/TargetFolderLeases.cpp
  src/ProviderRoutes.cpp
  src/MethodRoutes.cpp
  src/TokenSigner.cpp
  src/UserStore.cpp
  src/Utf8.cpp
  src/Variant.cpp
  src/WorkPool.cpp
)
list(TRANSFORM appserver_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
set(appserver_cli_sources ${CMAKE_CURRENT_LIST_DIR}/src/CliCommands.cpp)
