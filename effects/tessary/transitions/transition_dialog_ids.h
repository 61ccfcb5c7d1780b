#pragma once
// Resource ids of the transitions' dialogs, shared by their resource script and their code.
// Read by the resource compiler too, so only #define lines.

#define IDD_SLATS 500
#define IDD_SPLIT 501
#define IDD_WIPE 502
#define IDD_ZOOM 503
#define IDD_CURTAINS 506
#define IDD_CLOCK 511
#define IDD_TWIST 513
#define IDD_MOSAIC 515
#define IDD_BLINDS 522
#define IDD_IRIS_WIPE 527
#define IDD_STAR_WIPE 528
#define IDD_SLIDING_BOXES 529
#define IDD_SLASH_WIPE 530
#define IDD_CHECKER_WIPE 531
#define IDD_PINWHEEL 532
#define IDD_LUMINANCE_WIPE 533
#define IDD_SATURATION_WIPE 534
#define IDD_HUE_WIPE 535
#define IDD_SPIN 543

// Controls; one id serves the same kind of control in several templates.
#define IDC_HORIZONTAL 1000
#define IDC_VERTICAL 1001
// Wipe's and Slats' movement radios, their texts set at run time; 1002 and 1003 are also the
// fill-colour radios of Spin and Twist.
#define IDC_MOVE_FORWARD 1002
#define IDC_MOVE_BACKWARD 1004
#define IDC_CURTAINS_OPENING 1003
#define IDC_CURTAINS_CLOSING 1005
#define IDC_SLATS_COUNT 1006
#define IDC_SPLIT_COUNT 1008
#define IDC_SLIDE_LAST 1010
#define IDC_SLIDE_FIRST 1011
#define IDC_ZOOM_SCALED 1012
#define IDC_PRESERVE 1014
#define IDC_ZOOM_IN 1018
#define IDC_ZOOM_OUT 1020
#define IDC_CLOCKWISE 1028
#define IDC_COUNTER_CLOCKWISE 1029
#define IDC_ACROSS 1030
#define IDC_DOWN 1031
#define IDC_BLINDS_COUNT 1088
#define IDC_SHAPE_CORNERS 1127
#define IDC_SHAPE_ROTATION 1129
#define IDC_SHAPE_PREVIEW 1130
#define IDC_BOXES_COUNT 1131
#define IDC_SHAPE_SPEED 1132
#define IDC_BOXES_SPACING 1133
#define IDC_STAR_INNER 1134
#define IDC_BOXES_TOP_TO_BOTTOM 1135
#define IDC_BOXES_BOTTOM_TO_TOP 1136
#define IDC_BOXES_LEFT_TO_RIGHT 1137
#define IDC_BOXES_RIGHT_TO_LEFT 1138
#define IDC_SLASH_COUNT 1139
#define IDC_WIPE_PRESERVE 1141
#define IDC_PINWHEEL_PETALS 1142
#define IDC_BRIGHTEST_FIRST 1144
#define IDC_DARKEST_FIRST 1145
#define IDC_COLOUR_FIRST 1146
#define IDC_GREY_FIRST 1147
#define IDC_HUE_START 1149
#define IDC_BLINDS_PREVIEW 1157
#define IDC_CHECKER_PREVIEW 1158
#define IDC_FIRST_FRAME 1159
#define IDC_END_FRAME 1160
#define IDC_BOTH_FRAMES 1161
#define IDC_HUE_BOTH_FRAMES 1162
#define IDC_FILL_CANVAS 1002
#define IDC_FILL_CUSTOM 1003
#define IDC_FILL_SWATCH 1090
#define IDC_TRANSITION_HELP 1164
