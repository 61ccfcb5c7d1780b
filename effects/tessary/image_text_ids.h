#pragma once
// Resource ids of the one-image and text effects' settings dialogs, shared by their resource
// script and their code. Items with the same role carry the same id across templates.

// Dialog templates.
#define IDD_GAUSSIAN_BLUR 504
#define IDD_MOTION_BLUR 505
#define IDD_SPIRAL 507
#define IDD_COMPRESS 508
#define IDD_PINCH 509
#define IDD_SHEAR 510
#define IDD_STRETCH 512
#define IDD_WAVE 514
#define IDD_POSTERIZE 516
#define IDD_BOUNCE_TEXT 517
#define IDD_SHAKYCAM 518
#define IDD_TEXT_FLAG 519
#define IDD_HIGHLIGHT_TEXT 520
#define IDD_DROP_SHADOW 521
#define IDD_EXPLODE 523
#define IDD_MARQUEE 525
#define IDD_STAINED_GLASS 536
#define IDD_BACKLIGHT 537
#define IDD_ROTATE 544
#define IDD_TEXT_WHEEL 545

// The help button of every template but Wheel's, which has the framework's 57670.
#define IDC_DIALOG_HELP 1164

// Direction radios and the fill-colour controls.
#define IDC_HORIZONTAL 1000
#define IDC_VERTICAL 1001
#define IDC_CANVAS_COLOUR 1002
#define IDC_CUSTOM_COLOUR 1003
#define IDC_FILL_SWATCH 1090
#define IDC_LIGHT_SWATCH 1095

// Numeric fields.
#define IDC_WAVE_HEIGHT 1021
#define IDC_MAXIMUM_ANGLE 1023
#define IDC_SHEAR_DISTANCE 1025
#define IDC_SHEAR_WRAPPED 1027
#define IDC_CLOCKWISE 1028
#define IDC_COUNTER_CLOCKWISE 1029
#define IDC_STRETCH_HORIZONTAL 1030
#define IDC_STRETCH_VERTICAL 1031
#define IDC_WAVELENGTH 1032
#define IDC_AMPLITUDE 1033
#define IDC_LEVELS 1034
#define IDC_BLUR_END 1013
#define IDC_BLUR_START 1014
#define IDC_BLUR_DIAL 1016
#define IDC_BLUR_ANGLE 1017
#define IDC_WAVE_ANGLE 1043
#define IDC_DISTORTION_ANGLE 1044
#define IDC_SHAKINESS 1086
#define IDC_EXPLODE_SPEED 1091

// Light paths and text places.
#define IDC_LIGHT_END_Y 1082
#define IDC_LIGHT_START_Y 1083
#define IDC_LIGHT_START_X 1084
#define IDC_LIGHT_END_X 1085
#define IDC_TEXT_START_X 1086
#define IDC_TEXT_START_Y 1087
#define IDC_CENTER_TEXT 1101
#define IDC_CENTER_VERTICALLY 1105
#define IDC_HIGHLIGHT_START_X 1057
#define IDC_HIGHLIGHT_START_Y 1058
#define IDC_HIGHLIGHT_END_X 1059
#define IDC_HIGHLIGHT_END_Y 1060
#define IDC_HIGHLIGHT_FLARE 1061
#define IDC_HIGHLIGHT_TEXT_LEFT 1063
#define IDC_HIGHLIGHT_TEXT_TOP 1065
#define IDC_SHADOW_TEXT_LEFT 1061
#define IDC_SHADOW_INTENSITY 1062
#define IDC_SHADOW_TEXT_TOP 1063
#define IDC_SHADOW_SIZE 1064
#define IDC_FLAG_TEXT_LEFT 1063
#define IDC_FLAG_TEXT_TOP 1065
#define IDC_MARQUEE_TOP 1063
#define IDC_MARQUEE_TOP_LABEL 1163

// Stained Glass and Backlight.
#define IDC_BLEND_MODE 1126
#define IDC_LIGHT_PREVIEW 1152
#define IDC_NUM_SAMPLES 1153
#define IDC_LIGHT_INTENSITY 1154
#define IDC_ABSORPTIVITY 1155
#define IDC_FLARE_TRACK 1156
#define IDC_BLUR_PREVIEW 1158

// Bouncing: the speeds, the contrast check and the nine start places.
#define IDC_HORIZONTAL_SPEED 1035
#define IDC_VERTICAL_SPEED 1036
#define IDC_CONTRAST_COLOUR 1037
#define IDC_START_9 1038
#define IDC_START_4 1039
#define IDC_START_1 1041
#define IDC_START_8 1044
#define IDC_START_5 1047
#define IDC_START_2 1050
#define IDC_START_7 1053
#define IDC_START_6 1055
#define IDC_START_3 1056
