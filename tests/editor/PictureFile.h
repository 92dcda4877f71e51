#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The component as it shows now, rendered off screen at a pixel scale and also written as a PNG
    of that name into the build's pictures folder, for people to look at.
*/
inline juce::Image savedPicture (juce::Component& component, const juce::String& fileName, float scale = 1.0f)
{
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    const auto file = juce::File (TESSIVIEW_PICTURE_DIR).getChildFile (fileName);
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    if (auto stream = file.createOutputStream())
        juce::PNGImageFormat().writeImageToStream (image, *stream);

    return image;
}
