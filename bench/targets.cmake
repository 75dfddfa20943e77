# HTTP client: multipart upload and keep-alive GETs against FakeHttpServer, beside libcurl.
pkg_check_modules(KM_BENCH_CURL REQUIRED IMPORTED_TARGET libcurl)
add_executable(bench_http http.cpp)
target_link_libraries(bench_http PRIVATE http pf_testing PkgConfig::KM_BENCH_CURL benchmark::benchmark)
add_executable(bench_json json.cpp)
target_link_libraries(bench_json PRIVATE codecs benchmark::benchmark)
# The app-server connection's receive path: read buffer and frame decoding, beside a bare RapidJSON loop.
add_executable(bench_receive receive.cpp)
target_link_libraries(bench_receive PRIVATE core benchmark::benchmark)
