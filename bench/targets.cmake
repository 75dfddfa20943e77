# HTTP client: multipart upload and keep-alive GETs against FakeHttpServer, beside libcurl.
add_executable(bench_http http.cpp)
target_link_libraries(bench_http PRIVATE http pf_testing PkgConfig::DEB_CURL benchmark::benchmark)
add_executable(bench_json json.cpp)
target_link_libraries(bench_json PRIVATE codecs benchmark::benchmark)
# Regular-expression string operations beside ICU called directly.
add_executable(bench_regex regex.cpp)
target_link_libraries(bench_regex PRIVATE widgets_util PkgConfig::DEB_ICU benchmark::benchmark)
# Text measuring: the Pango measurer beside a bare PangoLayout.
add_executable(bench_ui_text ui_text.cpp)
target_link_libraries(bench_ui_text PRIVATE pf_graphics PkgConfig::DEB_PANGO benchmark::benchmark)

# ZTA analytics store: 1,024 stores into an empty and a full store, beside Debian's sqlite3 shell.
add_executable(bench_analytics_zta analytics_zta.cpp)
target_link_libraries(bench_analytics_zta PRIVATE sdk_analytics pf_testing benchmark::benchmark)

# Telvan analytics SDK: upload body and delivered-record removal, beside RapidJSON and zlib.
add_executable(bench_analytics_telvan analytics_telvan.cpp)
target_link_libraries(bench_analytics_telvan PRIVATE sdk_analytics PkgConfig::DEB_ZLIB benchmark::benchmark)
# The app-server connection's receive path: read buffer and frame decoding, beside a bare RapidJSON loop.
add_executable(bench_receive receive.cpp)
target_link_libraries(bench_receive PRIVATE core benchmark::benchmark)
# Media: the effects step's render and preview (B1, its graph built by the effects screen's build function, hence
# app_shell), the clip writer, passthrough joins (also through the camera) and imports, beside the ffmpeg tool (B2,
# Join, Import).
add_executable(bench_media media.cpp)
target_link_libraries(bench_media PRIVATE media app_shell pf_av_ffmpeg pf_av_testing benchmark::benchmark)
# The effects screen's choice to first frame for each kind of effect, live and through a render, over the app
# bundle's effect media, against a target of 300 ms.
add_executable(bench_effects effects.cpp)
target_link_libraries(bench_effects PRIVATE media app_shell pf_av_ffmpeg pf_av_testing benchmark::benchmark)
target_compile_definitions(bench_effects PRIVATE KM_APP_BUNDLE_DIR="${KM_APP_BUNDLE_DIR}")
add_dependencies(bench_effects app_bundle)
# A screen of views rendered to PNG beside raw Cairo and Pango.
add_executable(bench_ui ui.cpp)
target_link_libraries(bench_ui PRIVATE pf_ui PkgConfig::DEB_CAIRO PkgConfig::DEB_PANGO benchmark::benchmark)
# Cloud statistics: packing an upload beside zlib + OpenSSL's Base64 + one escaping pass; recording on logs of two sizes.
add_executable(bench_cloud cloud.cpp)
target_link_libraries(bench_cloud PRIVATE sdk_cloud pf_testing PkgConfig::DEB_ZLIB PkgConfig::DEB_OPENSSL benchmark::benchmark)
# Chat store: a push, opening a long conversation with its older pages, and sends with receipts, beside Debian's
# sqlite3 shell running the captured statements on a copy of the same starting file.
add_executable(bench_chat chat.cpp)
target_link_libraries(bench_chat PRIVATE core PkgConfig::DEB_SQLITE pf_testing benchmark::benchmark)
# QQ SDK script side: unpacking and verifying a package beside unzip, sha1sum and openssl; bridge calls of log.d
# beside the native bound straight into Duktape.
add_executable(bench_qq qq.cpp)
target_link_libraries(bench_qq PRIVATE sdk_qq pf_testing PkgConfig::DEB_DUKTAPE benchmark::benchmark)
# Rich-text layout: 1,000 mixed texts through a fresh Pango measurer each pass beside a bare PangoLayout per text;
# the link hit test.
add_executable(bench_richtext richtext.cpp)
target_link_libraries(bench_richtext PRIVATE widgets PkgConfig::DEB_PANGO benchmark::benchmark)
# Download caches: 200 pictures through the web cache facade beside curl --parallel, and one 50 MB video through the
# video cache beside curl, from a loopback FakeHttpServer in a process of its own.
add_executable(bench_media_caches media_caches.cpp)
target_link_libraries(bench_media_caches PRIVATE media pf_testing benchmark::benchmark)
# The app's screens: the cutting screen's strip of one picture per second of a 180 s import, beside the ffmpeg tool;
# the start-up to the boot screen and to the tab bar (against the demo fixture, in the app's bundle with the QQ kit's
# package), beside a process drawing one label with Pango.
add_executable(bench_app app.cpp)
target_link_libraries(bench_app PRIVATE app_main app_shell demo_lib pf_av_ffmpeg pf_av_testing pf_testing
                      benchmark::benchmark)
target_compile_definitions(bench_app PRIVATE KM_DEMO_SEED="${PROJECT_SOURCE_DIR}/demo/seed.json"
                           KM_DEMO_MEDIA_DIR="${PROJECT_BINARY_DIR}/demo/media" KM_APP_BUNDLE_DIR="${KM_APP_BUNDLE_DIR}")
add_dependencies(bench_app demo_media app_bundle app_qq_package)
# The feed's styled activity list: reloads and full scrolls of 2,000 activities in both styles, and the feed screen's
# frames at scale 2 over pictures from the image cache, beside bare Cairo and Pango drawing the rows in view.
add_executable(bench_feed feed.cpp)
target_link_libraries(bench_feed PRIVATE feed app_shell pf_testing PkgConfig::DEB_CAIRO PkgConfig::DEB_PANGO
                      benchmark::benchmark)
target_compile_definitions(bench_feed PRIVATE KM_DEMO_SEED="${PROJECT_SOURCE_DIR}/demo/seed.json"
                           KM_DEMO_MEDIA_DIR="${PROJECT_BINARY_DIR}/demo/media" KM_APP_BUNDLE_DIR="${KM_APP_BUNDLE_DIR}")
add_dependencies(bench_feed demo_media app_bundle)
# The chat screens on real files in the app signed in against the demo fixture: a 10,000-message chat opened to its
# first laid-out frame, 100 pulls for older messages, a 500-row conversation list, each beside Debian's sqlite3
# shell running the statements it ran on a copy of the starting file.
add_executable(bench_chat_screens chat_screens.cpp)
target_link_libraries(bench_chat_screens PRIVATE app_main app_shell social demo_lib pf_av_ffmpeg pf_testing
                      PkgConfig::DEB_SQLITE benchmark::benchmark)
target_compile_definitions(bench_chat_screens PRIVATE KM_DEMO_SEED="${PROJECT_SOURCE_DIR}/demo/seed.json"
                           KM_DEMO_MEDIA_DIR="${PROJECT_BINARY_DIR}/demo/media" KM_APP_BUNDLE_DIR="${KM_APP_BUNDLE_DIR}")
add_dependencies(bench_chat_screens demo_media app_bundle app_qq_package)
# Web pages: an article laid out and drawn by the web view's document, beside litehtml on a bare Cairo and Pango
# container; and a scroll step of the laid-out page.
add_executable(bench_web web.cpp)
target_link_libraries(bench_web PRIVATE pf_web pf_testing litehtml PkgConfig::DEB_CAIRO PkgConfig::DEB_PANGO benchmark::benchmark)
# The desktop window: input to picture, the present beside SDL alone, idleness (run under xvfb-run).
if(TARGET pf_ui_display)
  pkg_check_modules(DEB_SDL2_BENCH IMPORTED_TARGET sdl2)
  add_executable(bench_display display.cpp)
  target_link_libraries(bench_display PRIVATE pf_ui_display pf_ui PkgConfig::DEB_SDL2_BENCH Threads::Threads)
endif()
# The demo's app server as demo_server runs it: a reply's time alone and beside clients that read nothing, the
# memory after 600 large frames and the processor time when idle.
add_executable(bench_demo_server demo_server.cpp)
target_link_libraries(bench_demo_server PRIVATE demo_lib pf_testing benchmark::benchmark)
target_compile_definitions(bench_demo_server PRIVATE KM_DEMO_SEED="${PROJECT_SOURCE_DIR}/demo/seed.json"
                           KM_DEMO_MEDIA_DIR="${PROJECT_BINARY_DIR}/demo/media")
add_dependencies(bench_demo_server demo_media)
