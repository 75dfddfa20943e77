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
# A screen of views rendered to PNG beside raw Cairo and Pango.
pkg_check_modules(KM_BENCH_CAIRO REQUIRED IMPORTED_TARGET cairo pangocairo pangoft2)
add_executable(bench_ui ui.cpp)
target_link_libraries(bench_ui PRIVATE pf_ui PkgConfig::KM_BENCH_CAIRO benchmark::benchmark)
