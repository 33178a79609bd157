#include "window/controls/FieldControls.h"

namespace
{
    // Each kind of value has its one kind of control; any other pairing is a
    // binding mistake, caught where the field is bound.
    void readFrom (const juce::Button* b, bool& value)              { value = b->getToggleState(); }
    void readFrom (const juce::ComboBox* c, int& value)             { value = c->getSelectedId(); }
    void readFrom (const juce::Label* l, juce::String& value)       { value = l->getText(); }
    void readFrom (const ReceiverRows* r, juce::String& value)      { value = r->getText(); }
    template <typename C, typename V> void readFrom (const C*, V&)  { jassertfalse; }

    // A named choice's item IDs are its enum's numbers.
    template <typename Choice, std::enable_if_t<std::is_enum_v<Choice>, int> = 0>
    void readFrom (const juce::ComboBox* c, Choice& value)          { value = (Choice) c->getSelectedId(); }

    constexpr auto quiet = juce::dontSendNotification;

    void writeTo (juce::Button* b, bool value)                      { b->setToggleState (value, quiet); }
    void writeTo (juce::ComboBox* c, int value)                     { c->setSelectedId (value, quiet); }
    void writeTo (juce::Label* l, const juce::String& value)        { l->setText (value, quiet); }
    void writeTo (ReceiverRows* r, const juce::String& value)       { r->setText (value); }
    template <typename C, typename V> void writeTo (C*, const V&)   { jassertfalse; }

    template <typename Choice, std::enable_if_t<std::is_enum_v<Choice>, int> = 0>
    void writeTo (juce::ComboBox* c, Choice value)                  { c->setSelectedId ((int) value, quiet); }

    [[maybe_unused]] bool fits (FieldKind kind, juce::Button*)   { return kind == FieldKind::flag; }
    [[maybe_unused]] bool fits (FieldKind kind, juce::ComboBox*) { return kind == FieldKind::itemId; }
    [[maybe_unused]] bool fits (FieldKind kind, juce::Label*)    { return kind != FieldKind::flag && kind != FieldKind::itemId
                                                                             && kind != FieldKind::receiverList; }
    [[maybe_unused]] bool fits (FieldKind kind, ReceiverRows*)   { return kind == FieldKind::receiverList; }
}

void FieldControls::bind (const FieldSpec& field, juce::Button& control)    { add (field, &control, control); }
void FieldControls::bind (const FieldSpec& field, juce::ComboBox& control)  { add (field, &control, control); }
void FieldControls::bind (const FieldSpec& field, juce::Label& control)     { add (field, &control, control); }
void FieldControls::bind (const FieldSpec& field, ReceiverRows& control)    { add (field, &control, control); }

void FieldControls::add (const FieldSpec& field, Control control, juce::Component& component)
{
    jassert (std::visit ([&field] (auto* c) { return fits (field.kind, c); }, control));
    jassert (findBinding (field) == nullptr);

    component.setName (field.key);
    bindings.push_back ({ &field, control });
}

const FieldControls::Binding* FieldControls::findBinding (const FieldSpec& field) const
{
    for (auto& binding : bindings)
        if (binding.field == &field)
            return &binding;

    return nullptr;
}

juce::Component* FieldControls::find (const FieldSpec& field) const
{
    if (auto* binding = findBinding (field))
        return std::visit ([] (auto* c) -> juce::Component* { return c; }, binding->control);

    return nullptr;
}

void FieldControls::read (ConfigValues& values) const
{
    values.forEachField ([this] (const FieldSpec& field, auto& value)
    {
        if (auto* binding = findBinding (field))
            std::visit ([&value] (auto* c) { readFrom (c, value); }, binding->control);
    });
}

void FieldControls::write (const ConfigValues& values) const
{
    values.forEachField ([this] (const FieldSpec& field, const auto& value)
    {
        if (auto* binding = findBinding (field))
            std::visit ([&value] (auto* c) { writeTo (c, value); }, binding->control);
    });
}
