plenvar_add_test(NAME control_core_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WaitDlgTest.cpp
  LIBS plenvar_control plenvar_test_support)
