#pragma once

#include "window/main/MainComponentTestAccess.h"
#include "support/FreshFolder.h"
#include "support/PumpUntil.h"

#include <functional>
#include <utility>
#include <vector>

namespace UiTest
{
using Pairs = std::vector<std::pair<juce::String, juce::String>>;

using TestSupport::pumpUntil;

/** Lets queued messages (asynchronous clicks and combo box changes) run. */
inline void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** The message boxes currently open. */
inline std::vector<juce::AlertWindow*> openMessageBoxes()
{
    std::vector<juce::AlertWindow*> boxes;

    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            boxes.push_back (box);

    return boxes;
}

inline void closeMessageBoxes()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpUntil ([] { return openMessageBoxes().empty(); });
}

/** The name/value pairs of a settings file, in file order. */
inline Pairs readSettingsFile (const juce::File& file)
{
    Pairs pairs;

    if (auto xml = juce::XmlDocument::parse (file))
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            pairs.emplace_back (value->getStringAttribute ("name"), value->getStringAttribute ("val"));

    return pairs;
}

inline juce::String valueOf (const Pairs& pairs, const juce::String& key)
{
    for (const auto& [name, value] : pairs)
        if (name == key)
            return value;

    return "<missing>";
}

inline void writeSettingsFile (const juce::File& file, const Pairs& pairs)
{
    juce::XmlElement root ("PROPERTIES");

    for (const auto& [name, value] : pairs)
    {
        auto* element = root.createNewChildElement ("VALUE");
        element->setAttribute ("name", name);
        element->setAttribute ("val", value);
    }

    ASSERT_TRUE (root.writeTo (file));
}

/** A fresh folder under the temporary folder, removed with the object. */
struct TempFolder
{
    TempFolder()
        : folder (TestSupport::createFreshFolder ("vantorel-test"))
    {
    }

    ~TempFolder() { folder.deleteRecursively(); }

    juce::File folder;
};
} // namespace UiTest
