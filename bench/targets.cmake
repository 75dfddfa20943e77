# HTTP client: multipart upload and keep-alive GETs against FakeHttpServer, beside libcurl.
pkg_check_modules(KM_BENCH_CURL REQUIRED IMPORTED_TARGET libcurl)
add_executable(bench_http http.cpp)
target_link_libraries(bench_http PRIVATE http pf_testing PkgConfig::KM_BENCH_CURL benchmark::benchmark)
add_executable(bench_json json.cpp)
target_link_libraries(bench_json PRIVATE codecs benchmark::benchmark)
# Regular-expression string operations beside ICU called directly.
pkg_check_modules(KM_BENCH_ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
add_executable(bench_regex regex.cpp)
target_link_libraries(bench_regex PRIVATE widgets_util PkgConfig::KM_BENCH_ICU benchmark::benchmark)
# Text measuring: the Pango measurer beside a bare PangoLayout.
pkg_check_modules(KM_BENCH_PANGO REQUIRED IMPORTED_TARGET pangocairo pangoft2)
add_executable(bench_ui_text ui_text.cpp)
target_link_libraries(bench_ui_text PRIVATE pf_graphics PkgConfig::KM_BENCH_PANGO benchmark::benchmark)

# ZTA analytics store: 1,024 stores into an empty and a full store, beside Debian's sqlite3 shell.
add_executable(bench_analytics_zta analytics_zta.cpp)
target_link_libraries(bench_analytics_zta PRIVATE sdk_analytics pf_testing benchmark::benchmark)

# Telvan analytics SDK: upload body and delivered-record removal, beside RapidJSON and zlib.
pkg_check_modules(KM_BENCH_TELVAN_ZLIB REQUIRED IMPORTED_TARGET zlib)
add_executable(bench_analytics_telvan analytics_telvan.cpp)
target_link_libraries(bench_analytics_telvan PRIVATE sdk_analytics PkgConfig::KM_BENCH_TELVAN_ZLIB benchmark::benchmark)
# The app-server connection's receive path: read buffer and frame decoding, beside a bare RapidJSON loop.
add_executable(bench_receive receive.cpp)
target_link_libraries(bench_receive PRIVATE core benchmark::benchmark)
# Media: the clip writer, passthrough joins and imports, beside the ffmpeg tool (B2, Join, Import).
add_executable(bench_media media.cpp)
target_link_libraries(bench_media PRIVATE pf_av_ffmpeg pf_av_testing benchmark::benchmark)
# A screen of views rendered to PNG beside raw Cairo and Pango.
pkg_check_modules(KM_BENCH_CAIRO REQUIRED IMPORTED_TARGET cairo pangocairo pangoft2)
add_executable(bench_ui ui.cpp)
target_link_libraries(bench_ui PRIVATE pf_ui PkgConfig::KM_BENCH_CAIRO benchmark::benchmark)
# Cloud statistics: packing an upload beside zlib + OpenSSL's Base64 + one escaping pass; recording on logs of two sizes.
pkg_check_modules(KM_BENCH_CLOUD REQUIRED IMPORTED_TARGET zlib libcrypto)
add_executable(bench_cloud cloud.cpp)
target_link_libraries(bench_cloud PRIVATE sdk_cloud pf_testing PkgConfig::KM_BENCH_CLOUD benchmark::benchmark)
# QQ SDK script side: unpacking and verifying a package beside unzip, sha1sum and openssl; bridge calls of log.d
# beside the native bound straight into Duktape.
pkg_check_modules(KM_BENCH_QQ_DUKTAPE REQUIRED IMPORTED_TARGET duktape)
add_executable(bench_qq qq.cpp)
target_link_libraries(bench_qq PRIVATE sdk_qq pf_testing PkgConfig::KM_BENCH_QQ_DUKTAPE benchmark::benchmark)
