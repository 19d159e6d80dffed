# Read by ctest after the discovery of app_e2e_tests (VR_APP_E2E_TESTS holds
# the discovered names): properties a list would not survive in the
# discovery's own PROPERTIES.

# A play list of short files takes about two seconds a file.
set_tests_properties(MainWindowTest.PlayListOfManyShortFilesNeverStalls PROPERTIES TIMEOUT 240)

# Every test but those that go through no sound path of their own runs
# again on the older paths (the label audiopath): what a killed take of an
# encoded format leaves is the encoder's doing (the WAV case runs on both
# paths), and the menus, the panels, the About box, the skins' look, the
# size of a box, the play list's hand-over and the main window's stored
# place are window logic over sound that other tests cover on both paths.
# The Record Source page's list of lines to tick runs the older path itself.
set(vr_path_tests ${VR_APP_E2E_TESTS})
list(FILTER vr_path_tests EXCLUDE REGEX
     "^(Encoded/KilledTake|MenuWindowTest|DockedPanelsTest|AboutSplashTest|MixSourceTest|SkinLookTest|LongLocationTest)\\.|^MainWindowTest\\.PlayListOfManyShortFilesNeverStalls$|^RecorderProgram\\.(StoredPlaceAtDoubleScaleIsCheckedAndKeptInLogicalPixels|TheDockedFileListFitsTheScreenAtDoubleScale)$")
set_tests_properties(${vr_path_tests} PROPERTIES LABELS audiopath)
