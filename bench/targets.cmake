# HTTP client: multipart upload and keep-alive GETs against FakeHttpServer, beside libcurl.
pkg_check_modules(KM_BENCH_CURL REQUIRED IMPORTED_TARGET libcurl)
add_executable(bench_http http.cpp)
target_link_libraries(bench_http PRIVATE http pf_testing PkgConfig::KM_BENCH_CURL benchmark::benchmark)
add_executable(bench_json json.cpp)
target_link_libraries(bench_json PRIVATE codecs benchmark::benchmark)
# Text measuring: the Pango measurer beside a bare PangoLayout.
pkg_check_modules(KM_BENCH_PANGO REQUIRED IMPORTED_TARGET pangocairo pangoft2)
add_executable(bench_ui_text ui_text.cpp)
target_link_libraries(bench_ui_text PRIVATE pf_graphics PkgConfig::KM_BENCH_PANGO benchmark::benchmark)
# Cloud statistics: packing an upload beside zlib + OpenSSL's Base64 + one escaping pass; recording on logs of two sizes.
pkg_check_modules(KM_BENCH_CLOUD REQUIRED IMPORTED_TARGET zlib libcrypto)
add_executable(bench_cloud cloud.cpp)
target_link_libraries(bench_cloud PRIVATE sdk_cloud pf_testing PkgConfig::KM_BENCH_CLOUD benchmark::benchmark)
