# Sources of the controller core, added to plenvar_control.
target_sources(plenvar_control PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/WaitDlg.cpp ${CMAKE_CURRENT_LIST_DIR}/WaitDlg.h)
target_link_libraries(plenvar_control PUBLIC Qt5::Widgets)
