# HTTP client: multipart upload and keep-alive GETs against FakeHttpServer, beside libcurl.
pkg_check_modules(KM_BENCH_CURL REQUIRED IMPORTED_TARGET libcurl)
add_executable(bench_http http.cpp)
target_link_libraries(bench_http PRIVATE http pf_testing PkgConfig::KM_BENCH_CURL benchmark::benchmark)
add_executable(bench_json json.cpp)
target_link_libraries(bench_json PRIVATE codecs benchmark::benchmark)
# Media: the clip writer, passthrough joins and imports, beside the ffmpeg tool (B2, Join, Import).
add_executable(bench_media media.cpp)
target_link_libraries(bench_media PRIVATE pf_av_ffmpeg pf_av_testing benchmark::benchmark)
