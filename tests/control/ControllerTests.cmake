plenvar_add_test(NAME control_core_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WaitDlgTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ControllerFixture.h ${CMAKE_CURRENT_LIST_DIR}/ControllerFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ControllerConnectionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ControllerStateTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ControllerTrackingTest.cpp
  LIBS plenvar_control plenvar_camsim plenvar_test_ports plenvar_test_fakes plenvar_test_support)
