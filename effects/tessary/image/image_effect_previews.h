#pragma once
// The geometry and drawing of the settings dialogs' previews: Gaussian Blur's radii over the
// frame's proportions, Motion Blur's dial, and the light paths of Stained Glass and Backlight,
// whose frame is the middle half of the preview so that its margins show -50 % to 150 %. Every
// size may be 0 (a frame under a pixel, a collapsed item); nothing here divides by it.

#include <afxwin.h>

namespace tessary {

// The middle half of a rectangle: the frame's place in a light preview.
CRect MiddleHalf(const CRect& r);
// A position in percent of a size in preview pixels and back; 0 for a size under 1.
int PercentToPreview(int percent, int size);
int PreviewToPercent(int pixels, int size);

// The frame's proportions fitted into a rectangle and centred; empty when the frame or the
// rectangle has no area.
CRect FitImageBox(const CRect& r, int width, int height);
// The square of a circle of radius pixels of a frame width wide, scaled into box.
CRect RadiusCircle(const CRect& box, int radius, int width);

// The angle a point strictly inside the dial points at, in whole degrees counter-clockwise from
// the right; false on the border and outside.
bool DialAngle(const CRect& dial, CPoint point, int* angle);

// The two ends of the stroke across the dial at an angle.
void DialStroke(const CRect& dial, int angle, CPoint* from, CPoint* to);

// The ends of the arrow head's two strokes at the midpoint of a path from start to end.
void ArrowHead(CPoint start, CPoint end, CPoint tips[2]);

// What a light preview shows, in percent of the frame; the text only for Backlight.
struct LightPath
{
    int startX = 0, startY = 0, endX = 0, endY = 0;
    bool withText = false;
    int textLeft = 0, textTop = 0, textWidth = 0, textHeight = 0;
};

// Draws a light preview into the client rectangle of its item.
void DrawLightPreview(CDC& dc, const CRect& client, const LightPath& path);
// Draws the Gaussian Blur preview: the frame's box, the end circle red and the start green.
void DrawBlurPreview(CDC& dc, const CRect& client, int width, int height, int start, int end);
// Draws the dial with its stroke at the angle.
void DrawDial(CDC& dc, const CRect& dial, int angle);

} // namespace tessary
