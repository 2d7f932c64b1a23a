# The web interface: built from ui/ with Vite when npm and the packages that scripts/setup installs
# are present; otherwise the placeholder page of app/web is served. Sets HUNTLOOM_WEB_SOURCE_DIR
# (the folder copied into the resources as web/) and, when it builds, the target hl_ui.
find_program(HUNTLOOM_NPM npm)
set(HUNTLOOM_UI_DIR "${CMAKE_CURRENT_LIST_DIR}")
if(HUNTLOOM_NPM AND EXISTS "${HUNTLOOM_UI_DIR}/node_modules/.bin/vite")
  set(HUNTLOOM_WEB_SOURCE_DIR "${CMAKE_BINARY_DIR}/ui-web")
  file(GLOB_RECURSE HUNTLOOM_UI_SOURCES CONFIGURE_DEPENDS "${HUNTLOOM_UI_DIR}/src/*" "${HUNTLOOM_UI_DIR}/public/*")
  add_custom_command(
    OUTPUT "${HUNTLOOM_WEB_SOURCE_DIR}/index.html"
    COMMAND "${HUNTLOOM_NPM}" run --silent build -- --outDir "${HUNTLOOM_WEB_SOURCE_DIR}" --emptyOutDir --logLevel warn
    WORKING_DIRECTORY "${HUNTLOOM_UI_DIR}"
    DEPENDS ${HUNTLOOM_UI_SOURCES}
            "${HUNTLOOM_UI_DIR}/index.html" "${HUNTLOOM_UI_DIR}/package-lock.json"
            "${HUNTLOOM_UI_DIR}/vite.config.ts" "${HUNTLOOM_UI_DIR}/tsconfig.json"
    COMMENT "Building the web UI"
    VERBATIM)
  add_custom_target(hl_ui DEPENDS "${HUNTLOOM_WEB_SOURCE_DIR}/index.html")
else()
  message(STATUS "Web UI: npm or ui/node_modules is missing (scripts/setup installs them); serving the placeholder page")
  set(HUNTLOOM_WEB_SOURCE_DIR "${PROJECT_SOURCE_DIR}/app/web")
endif()
