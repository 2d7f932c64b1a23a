# The web interface's tests: Vitest for its logic, and the journey in Chromium against the real
# executable and the fake boards (needs the test hooks and Debian's chromium).
set(HUNTLOOM_UI_DIR "${CMAKE_CURRENT_LIST_DIR}")
if(TARGET hl_ui)
  add_test(NAME ui_unit_tests COMMAND "${HUNTLOOM_NPM}" run --silent test WORKING_DIRECTORY "${HUNTLOOM_UI_DIR}")
  set_tests_properties(ui_unit_tests PROPERTIES TIMEOUT 180)

  find_program(HUNTLOOM_NODE node)
  find_program(HUNTLOOM_CHROMIUM chromium PATHS /usr/bin NO_DEFAULT_PATH)
  if(HUNTLOOM_NODE AND HUNTLOOM_CHROMIUM AND HUNTLOOM_TEST_HOOKS)
    add_test(NAME ui_journey
      COMMAND "${HUNTLOOM_NODE}" e2e/journey.mjs
              --exe "$<TARGET_FILE:huntloom>"
              --fakeboards "$<TARGET_FILE:hl_fakeboards>"
              --certs "${PROJECT_SOURCE_DIR}/tools/fakeboards/make_certs"
              --fixtures "${PROJECT_SOURCE_DIR}/../shared/fixtures/boards"
              --chromium "${HUNTLOOM_CHROMIUM}"
              --out "${CMAKE_BINARY_DIR}/ui-e2e"
      WORKING_DIRECTORY "${HUNTLOOM_UI_DIR}")
    set_tests_properties(ui_journey PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
  else()
    message(STATUS "Web UI journey: needs node, /usr/bin/chromium and HUNTLOOM_TEST_HOOKS; not registered")
  endif()
endif()
