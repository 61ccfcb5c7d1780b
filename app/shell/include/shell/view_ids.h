#pragma once
// Command and string numbers of the animation views: the zoom commands every zoom view has and
// the playback window's commands and texts. Shared by the views and resources/views.rc.

// The zoom commands, one range.
#define ID_ZOOM_IN_FIVE 20179
#define ID_ZOOM_IN 20180
#define ID_ZOOM_FIT 20181
#define ID_ZOOM_ACTUAL 20182
#define ID_ZOOM_OUT 20183
#define ID_ZOOM_OUT_FIVE 20184

// The playback window's commands.
#define ID_PLAY_PAUSE 20400
#define ID_PLAY_FORWARD 20401
#define ID_PLAY_FORWARD_FAST 20402
#define ID_PLAY_FORWARD_SLOW 20403
#define ID_PLAY_BACKWARD 20404
#define ID_PLAY_BACKWARD_FAST 20405
#define ID_PLAY_BACKWARD_SLOW 20406
#define ID_PLAY_STEP_FORWARD 20407
#define ID_PLAY_STEP_BACKWARD 20408
#define ID_PLAY_REPEAT 20409

// The playback window's frame label: frame number and frame count.
#define IDS_PLAYBACK_LABEL 5232
