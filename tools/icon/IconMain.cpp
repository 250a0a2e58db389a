// corvane-icon DIR: the application icon, drawn by the editor's own logo-badge code on a tile of the
// editor's backdrop: corvane-48/128/256.png for the Linux icon theme, Corvane.ico for Windows,
// and corvane.svg with the same shapes (the letter as its outline, so no font is needed).
#include "ui/pages/MainPanelDrawing.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/TarnLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>

namespace
{
// The tile's shape and colours, as fractions of the icon's size.
constexpr float tileInset = 0.04f, tileCorner = 0.2f, badgeSize = 0.8f;
constexpr juce::uint32 tileTop = 0xff0d1428, tileBottom = 0xff080c1a;

// The measures are fractions of size, so one routine serves every icon size. At 256 the tile runs
// from 10.24 to 245.76 with corners of radius 51.2. The badge goes last, on top of the tile and
// its border.
void drawIcon (juce::Graphics& g, float size)
{
    using namespace corvane::palette;
    const auto tile = juce::Rectangle<float> (size, size).reduced (tileInset * size);
    g.setGradientFill (juce::ColourGradient (juce::Colour (tileTop), 0.0f, tile.getY(), juce::Colour (tileBottom), 0.0f,
                                             tile.getBottom(), false));
    g.fillRoundedRectangle (tile, tileCorner * size);
    // Alpha 191 and 166 out of 255 are the 0.75 and 0.65 stop opacities that svgOf writes, so they
    // change together.
    g.setGradientFill (juce::ColourGradient (juce::Colour (accent).withAlpha ((juce::uint8) 191), tile.getX(), tile.getY(),
                                             juce::Colour (accentPink).withAlpha ((juce::uint8) 166), tile.getRight(),
                                             tile.getBottom(), false));
    // From 50 pixels up the inset is half the stroke width, so the border's outer edge falls on
    // the tile's edge. Below that the width is held at 1, where a 16-pixel icon would get 0.32.
    g.drawRoundedRectangle (tile.reduced (0.01f * size), tileCorner * size, juce::jmax (1.0f, 0.02f * size));
    corvane::drawLogoBadge (g, size / 2.0f, size / 2.0f, badgeSize * size);
}

juce::MemoryBlock pngOf (int size)
{
    // Cleared to transparent, which is what stays outside the rounded tile.
    juce::Image image (juce::Image::ARGB, size, size, true);
    {
        // The context ends with this scope, so that drawing is complete before the image is
        // encoded.
        juce::Graphics g (image);
        drawIcon (g, (float) size);
    }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

bool write (const juce::File& file, const void* data, size_t bytes)
{
    if (file.replaceWithData (data, bytes))
        return true;
    std::cerr << "corvane-icon: cannot write " << file.getFullPathName() << std::endl;
    return false;
}

// An icon file of PNG images, which Windows reads since Vista.
juce::MemoryBlock icoOf (const juce::Array<int>& sizes)
{
    juce::MemoryOutputStream out;
    // The fixed 6-byte header: a reserved field, type 1 for an icon, then the number of images.
    // The stream writes them low byte first, as the format wants.
    out.writeShort (0);
    out.writeShort (1);
    out.writeShort ((short) sizes.size());
    // Encoded before the directory is written, since each entry needs its image's byte count.
    juce::Array<juce::MemoryBlock> images;
    for (auto size : sizes)
        images.add (pngOf (size));
    // Image data starts after the header and one 16-byte entry per image: 6 + 16 * 6 = 102 for the
    // six sizes main asks for. Each entry moves the offset past its own image, so the data must
    // follow in the same order.
    auto offset = 6 + 16 * sizes.size();
    for (int i = 0; i < sizes.size(); ++i)
    {
        // Width and height have one byte each, in which 0 stands for 256.
        out.writeByte ((char) (sizes[i] >= 256 ? 0 : sizes[i]));
        out.writeByte ((char) (sizes[i] >= 256 ? 0 : sizes[i]));
        out.writeByte (0);
        out.writeByte (0);
        out.writeShort (1);
        out.writeShort (32);
        out.writeInt ((int) images[i].getSize());
        out.writeInt (offset);
        offset += (int) images[i].getSize();
    }
    for (auto& image : images)
        out.write (image.getData(), image.getSize());
    return out.getMemoryBlock();
}

juce::String hex (juce::uint32 argb)
{
    // Drops the alpha byte, since svgOf writes opacity separately. The padding restores leading
    // zeros: 0xff080c1a gives 80c1a, then #080c1a.
    return "#" + juce::String::toHexString ((int) (argb & 0xffffff)).paddedLeft ('0', 6);
}

juce::String num (float v)
{
    // Zeros go first and the point second: 51.20 becomes 51.2, while 100.00 loses its decimals and
    // then the point. The point stops the first trim, which would otherwise eat the zeros of the
    // 100.
    return juce::String (v, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

// The same drawing as drawIcon and drawLogoBadge, at 256 units.
juce::String svgOf()
{
    using namespace corvane::palette;
    // Here s is 204.8 and r 73.73. The badge's factors are written out in this function, so a
    // change to the badge drawing has to be repeated here.
    const float size = 256.0f, s = badgeSize * size, c = size / 2.0f, r = 0.36f * s;
    const auto pi = juce::MathConstants<float>::pi;
    const auto tile = juce::Rectangle<float> (size, size).reduced (tileInset * size);
    const auto edge = tile.reduced (0.01f * size);
    // The arc starts 60 degrees clockwise from the top, at (191.85, 91.14), and ends at the top,
    // at (128, 54.27). The flags 1 1 pick the long way round, clockwise, which leaves a 60-degree
    // gap at the upper right.
    const auto startX = c + std::sin (pi / 3.0f) * r, startY = c - std::cos (pi / 3.0f) * r;
    const auto arc = "M " + num (startX) + " " + num (startY) + " A " + num (r) + " " + num (r) + " 0 1 1 " + num (c) + " "
                     + num (c - r);

    // The letter as the editor lays it out: its outline, centred in the badge's square.
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (corvane::makeFont (r, true, 0.0f), "T", c - s / 2.0f, c - s / 2.0f, s, s,
                          juce::Justification::centred, 1);
    juce::Path letter;
    glyphs.createPath (letter);
    juce::String letterPath;
    // JUCE's segments match SVG's absolute commands, control points first and end point last, so
    // the coordinates are copied in order. What is left after the four tests is the closing of a
    // subpath.
    for (juce::Path::Iterator it (letter); it.next();)
    {
        using E = juce::Path::Iterator;
        if (it.elementType == E::startNewSubPath)
            letterPath << "M" << num (it.x1) << " " << num (it.y1);
        else if (it.elementType == E::lineTo)
            letterPath << "L" << num (it.x1) << " " << num (it.y1);
        else if (it.elementType == E::quadraticTo)
            letterPath << "Q" << num (it.x1) << " " << num (it.y1) << " " << num (it.x2) << " " << num (it.y2);
        else if (it.elementType == E::cubicTo)
            letterPath << "C" << num (it.x1) << " " << num (it.y1) << " " << num (it.x2) << " " << num (it.y2) << " "
                       << num (it.x3) << " " << num (it.y3);
        else
            letterPath << "Z";
    }

    // Later shapes paint over earlier ones, so the wide faint arc must precede the narrow one and
    // the letter comes last. With userSpaceOnUse the gradient ends are in the drawing's own units,
    // and the border's gradient spans the tile as in drawIcon.
    juce::String svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
        << "  <defs>\n"
        << "    <linearGradient id=\"tile\" x1=\"0\" y1=\"" << num (tile.getY()) << "\" x2=\"0\" y2=\"" << num (tile.getBottom())
        << "\" gradientUnits=\"userSpaceOnUse\">\n"
        << "      <stop offset=\"0\" stop-color=\"" << hex (tileTop) << "\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"" << hex (tileBottom) << "\"/>\n"
        << "    </linearGradient>\n"
        << "    <linearGradient id=\"edge\" x1=\"" << num (tile.getX()) << "\" y1=\"" << num (tile.getY()) << "\" x2=\""
        << num (tile.getRight()) << "\" y2=\"" << num (tile.getBottom()) << "\" gradientUnits=\"userSpaceOnUse\">\n"
        << "      <stop offset=\"0\" stop-color=\"" << hex (accent) << "\" stop-opacity=\"0.75\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"" << hex (accentPink) << "\" stop-opacity=\"0.65\"/>\n"
        << "    </linearGradient>\n"
        << "  </defs>\n"
        << "  <rect x=\"" << num (tile.getX()) << "\" y=\"" << num (tile.getY()) << "\" width=\"" << num (tile.getWidth())
        << "\" height=\"" << num (tile.getHeight()) << "\" rx=\"" << num (tileCorner * size) << "\" fill=\"url(#tile)\"/>\n"
        << "  <rect x=\"" << num (edge.getX()) << "\" y=\"" << num (edge.getY()) << "\" width=\"" << num (edge.getWidth())
        << "\" height=\"" << num (edge.getHeight()) << "\" rx=\"" << num (tileCorner * size)
        << "\" fill=\"none\" stroke=\"url(#edge)\" stroke-width=\"" << num (0.02f * size) << "\"/>\n"
        << "  <path d=\"" << arc << "\" fill=\"none\" stroke=\"" << hex (accent) << "\" stroke-opacity=\"0.2\" stroke-width=\""
        << num (0.16f * s) << "\" stroke-linecap=\"round\"/>\n"
        << "  <path d=\"" << arc << "\" fill=\"none\" stroke=\"" << hex (accent) << "\" stroke-width=\"" << num (0.075f * s)
        << "\" stroke-linecap=\"round\"/>\n"
        << "  <circle cx=\"" << num (startX) << "\" cy=\"" << num (startY) << "\" r=\"" << num (0.065f * s) << "\" fill=\""
        << hex (accentPink) << "\"/>\n"
        << "  <path d=\"" << letterPath << "\" fill=\"#ffffff\"/>\n"
        << "</svg>\n";
    return svg;
}
} // namespace

// Returns 2 for wrong usage and 1 when the folder or a file can't be written.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: corvane-icon DIR" << std::endl;
        return 2;
    }
#if JUCE_LINUX || JUCE_BSD
    // Nothing here needs a display.
    if (const auto* display = std::getenv ("DISPLAY"); display == nullptr || *display == 0)
        setenv ("DISPLAY", ":none", 1);
#endif
    juce::ScopedJuceInitialiser_GUI gui;
    // A relative DIR is taken from the working directory, an absolute one as it stands.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.createDirectory().wasOk())
    {
        std::cerr << "corvane-icon: cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }
    bool ok = true;
    for (auto size : { 48, 128, 256 })
    {
        const auto png = pngOf (size);
        // The call stands before ok in the &&, so the remaining files are still tried after one
        // fails.
        ok = write (folder.getChildFile ("corvane-" + juce::String (size) + ".png"), png.getData(), png.getSize()) && ok;
    }
    const auto ico = icoOf ({ 16, 24, 32, 48, 64, 256 });
    ok = write (folder.getChildFile ("Corvane.ico"), ico.getData(), ico.getSize()) && ok;
    const auto svg = svgOf().toStdString();
    ok = write (folder.getChildFile ("corvane.svg"), svg.data(), svg.size()) && ok;
    return ok ? 0 : 1;
}
