#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// Runs the tests on JUCE's message thread: the thread that creates the initialiser becomes it,
// as in a host, so that code which asserts it is on the message thread runs as it would there.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
