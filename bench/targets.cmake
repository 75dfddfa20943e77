# HTTP client: multipart upload and keep-alive GETs against FakeHttpServer, beside libcurl.
pkg_check_modules(KM_BENCH_CURL REQUIRED IMPORTED_TARGET libcurl)
add_executable(bench_http http.cpp)
target_link_libraries(bench_http PRIVATE http pf_testing PkgConfig::KM_BENCH_CURL benchmark::benchmark)
add_executable(bench_json json.cpp)
target_link_libraries(bench_json PRIVATE codecs benchmark::benchmark)
# Telvan analytics SDK: upload body and delivered-record removal, beside RapidJSON and zlib.
pkg_check_modules(KM_BENCH_TELVAN_ZLIB REQUIRED IMPORTED_TARGET zlib)
add_executable(bench_analytics_telvan analytics_telvan.cpp)
target_link_libraries(bench_analytics_telvan PRIVATE sdk_analytics PkgConfig::KM_BENCH_TELVAN_ZLIB benchmark::benchmark)
