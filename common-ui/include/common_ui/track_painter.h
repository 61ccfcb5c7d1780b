#pragma once
// Track painters: objects a dialog owns that draw the slider strip and the popup slider track
// of a CVNumEdit. Values arrive multiplied by the field's scale factor and truncated.

#include <windows.h>

class CDC;

class CTrackPainter
{
  public:
    virtual ~CTrackPainter() = default;
    // The whole track of the popup slider, in track.
    virtual void DrawPopupTrack(CDC* dc, const RECT* track, int value, int maximum,
                                int minimum) = 0;
    // The strip along the field's bottom edge; its right and bottom edges count as inside.
    virtual void DrawStripTrack(CDC* dc, const RECT* strip, int value, int maximum,
                                int minimum) = 0;
    // True: minimum at the left, maximum at the right; false: minimum at the bottom.
    virtual bool IsHorizontal() = 0;
};

// A bar of the fill colour up to the value, the rest colour beyond. A colour with the top bit
// set names a system colour (GetSysColor of the low 31 bits), read at each drawing.
class CTwoColorTrackPainter : public CTrackPainter
{
  public:
    CTwoColorTrackPainter(COLORREF fill = 0x8000000D, COLORREF rest = 0x8000000F)
        : m_fill(fill), m_rest(rest)
    {
    }
    void DrawPopupTrack(CDC* dc, const RECT* track, int value, int maximum, int minimum) override;
    void DrawStripTrack(CDC* dc, const RECT* strip, int value, int maximum, int minimum) override;
    bool IsHorizontal() override { return true; }
    virtual void SetFillColor(COLORREF colour) { m_fill = colour; }
    virtual void SetRestColor(COLORREF colour) { m_rest = colour; }

  private:
    COLORREF m_fill;
    COLORREF m_rest;
};

// The colour channel painters: a gradient of the channel with a marker at the value on the
// popup track (always 0 .. 255), a bar with an anti-aliased end on the strip.
class CChannelTrackPainter : public CTrackPainter
{
  public:
    void DrawPopupTrack(CDC* dc, const RECT* track, int value, int maximum, int minimum) override;
    void DrawStripTrack(CDC* dc, const RECT* strip, int value, int maximum, int minimum) override;
    bool IsHorizontal() override { return true; }

    // The colours of one painter (t the gradient position, value the marker's).
    virtual COLORREF GradientColour(int t) const = 0;
    virtual COLORREF MarkerColour(int t, int value) const = 0;
    // The strip's full bar colour and its end column's colour for the fraction
    // numerator / denominator (below 1).
    virtual COLORREF BarColour(int value) const = 0;
    virtual COLORREF EdgeColour(long long numerator, long long denominator) const = 0;
    // The hue painters fill the whole strip with the value's pure colour.
    virtual bool FillsStrip() const { return false; }
};

// The two other channels of a linked painter, read through pointers the colour dialog holds;
// a null pointer reads as the default.
class CLinkedChannels
{
  public:
    CLinkedChannels(int* first, int* second, int firstDefault, int secondDefault)
        : m_first(first), m_second(second), m_firstDefault(firstDefault),
          m_secondDefault(secondDefault)
    {
    }
    int First() const { return (m_first ? *m_first : m_firstDefault) & 0xFF; }
    int Second() const { return (m_second ? *m_second : m_secondDefault) & 0xFF; }
    void SetChannels(int* first, int* second)
    {
        m_first = first;
        m_second = second;
    }

  private:
    int* m_first;
    int* m_second;
    int m_firstDefault;
    int m_secondDefault;
};

#define KINEMO_CHANNEL_PAINTER_COLOURS                                                             \
    COLORREF GradientColour(int t) const override;                                                 \
    COLORREF MarkerColour(int t, int value) const override;                                        \
    COLORREF BarColour(int value) const override;                                                  \
    COLORREF EdgeColour(long long numerator, long long denominator) const override;

class CRedTrackPainter : public CChannelTrackPainter
{
  public:
    KINEMO_CHANNEL_PAINTER_COLOURS
};
class CGreenTrackPainter : public CChannelTrackPainter
{
  public:
    KINEMO_CHANNEL_PAINTER_COLOURS
};
class CBlueTrackPainter : public CChannelTrackPainter
{
  public:
    KINEMO_CHANNEL_PAINTER_COLOURS
};
class CHueTrackPainter : public CChannelTrackPainter
{
  public:
    KINEMO_CHANNEL_PAINTER_COLOURS
    bool FillsStrip() const override { return true; }
};
class CSatTrackPainter : public CChannelTrackPainter
{
  public:
    KINEMO_CHANNEL_PAINTER_COLOURS
};
class CLightTrackPainter : public CChannelTrackPainter
{
  public:
    KINEMO_CHANNEL_PAINTER_COLOURS
};

// The linked painters take the two other channels of their colour model into account; what
// they do not override is their plain painter's.
#define KINEMO_LINKED_COLOURS                                                                      \
    COLORREF GradientColour(int t) const override;                                                 \
    COLORREF MarkerColour(int t, int value) const override;

// Green and blue.
class CLinkedRedTrackPainter : public CRedTrackPainter, public CLinkedChannels
{
  public:
    CLinkedRedTrackPainter(int* green = nullptr, int* blue = nullptr)
        : CLinkedChannels(green, blue, 0, 0)
    {
    }
    KINEMO_LINKED_COLOURS
};
// Red and blue.
class CLinkedGreenTrackPainter : public CGreenTrackPainter, public CLinkedChannels
{
  public:
    CLinkedGreenTrackPainter(int* red = nullptr, int* blue = nullptr)
        : CLinkedChannels(red, blue, 0, 0)
    {
    }
    KINEMO_LINKED_COLOURS
};
// Red and green.
class CLinkedBlueTrackPainter : public CBlueTrackPainter, public CLinkedChannels
{
  public:
    CLinkedBlueTrackPainter(int* red = nullptr, int* green = nullptr)
        : CLinkedChannels(red, green, 0, 0)
    {
    }
    KINEMO_LINKED_COLOURS
};
// Saturation and lightness; the marker is the plain hue painter's.
class CLinkedHueTrackPainter : public CHueTrackPainter, public CLinkedChannels
{
  public:
    CLinkedHueTrackPainter(int* saturation = nullptr, int* lightness = nullptr)
        : CLinkedChannels(saturation, lightness, 255, 128)
    {
    }
    COLORREF GradientColour(int t) const override;
};

// The saturation and lightness painters linked to a hue (the first channel): the marker is the
// hue's complement, the strip's bar its pure colour.
class CHueLinkedTrackPainter : public CChannelTrackPainter, public CLinkedChannels
{
  public:
    using CLinkedChannels::CLinkedChannels;
    COLORREF MarkerColour(int t, int value) const override;
    COLORREF BarColour(int value) const override;
    COLORREF EdgeColour(long long numerator, long long denominator) const override;
};
// Hue and lightness.
class CLinkedSatTrackPainter : public CHueLinkedTrackPainter
{
  public:
    CLinkedSatTrackPainter(int* hue = nullptr, int* lightness = nullptr)
        : CHueLinkedTrackPainter(hue, lightness, 0, 128)
    {
    }
    COLORREF GradientColour(int t) const override;
};
// Hue and saturation.
class CLinkedLightTrackPainter : public CHueLinkedTrackPainter
{
  public:
    CLinkedLightTrackPainter(int* hue = nullptr, int* saturation = nullptr)
        : CHueLinkedTrackPainter(hue, saturation, 0, 255)
    {
    }
    COLORREF GradientColour(int t) const override;
};

#undef KINEMO_LINKED_COLOURS
#undef KINEMO_CHANNEL_PAINTER_COLOURS
