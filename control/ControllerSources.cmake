# Sources of the controller core, added to plenvar_control.
target_sources(plenvar_control PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/WaitDlg.cpp ${CMAKE_CURRENT_LIST_DIR}/WaitDlg.h
  ${CMAKE_CURRENT_LIST_DIR}/ControllerStates.cpp ${CMAKE_CURRENT_LIST_DIR}/ControllerStates.h
  ${CMAKE_CURRENT_LIST_DIR}/DisplayInfo.h
  ${CMAKE_CURRENT_LIST_DIR}/MessagePrompt.cpp ${CMAKE_CURRENT_LIST_DIR}/MessagePrompt.h
  ${CMAKE_CURRENT_LIST_DIR}/skylomaincontrol.cpp ${CMAKE_CURRENT_LIST_DIR}/skylomaincontrol.h
  ${CMAKE_CURRENT_LIST_DIR}/skylomaincontrolConnect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/skylomaincontrolActivity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/skylomaincontrolPrompt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/skylomaincontrolCalib.cpp)
target_link_libraries(plenvar_control PUBLIC Qt5::Widgets plenvar_device plenvar_platform_notify)

# Calibration sequencing: the calibration window and the controller's automatic and manual
# runs, on the calibration engine.
target_sources(plenvar_control PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CalibDlg.cpp ${CMAKE_CURRENT_LIST_DIR}/CalibDlg.h
  ${CMAKE_CURRENT_LIST_DIR}/skylomaincontrolCalibAuto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/skylomaincontrolCalibManual.cpp)
target_link_libraries(plenvar_control PUBLIC plenvar_calibration)
