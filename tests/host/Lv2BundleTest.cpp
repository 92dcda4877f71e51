/*
 * Checks a built LV2 bundle from outside, in three ways: by the text that command-line tools
 * print, by the metadata lilv loads into a world, and by running the plug-in on audio and message
 * buffers. LoadedWorld supplies the metadata and the plug-in handle, and RunningInstance builds on
 * it, so the world must outlive the instance. UridMap gives host and plug-in one shared numbering
 * of URIs, which the messages are built and decoded with. The parameters' URIs are the plug-in's
 * URI, a colon and the parameter's id.
 */
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

// The built LV2 bundle as Debian's LV2 host library sees it, and with it the hosts built on it:
// through lilv's API and through its tools lv2ls and lv2info.

namespace
{
// Prefix of every parameter's URI too: the tests append ":tuning" and the like to it.
const std::string pluginUri = TESSIVIEW_LV2_URI;

/** The folder that holds the built bundle: a folder of LV2_PATH, as ~/.lv2 is. */
std::string bundleFolder()
{
    // Cuts the last path component, so "/build/lv2/X.lv2" gives "/build/lv2". The path must not
    // end in a slash, or only that slash would go.
    const std::string bundle = TESSIVIEW_LV2_PATH;
    return bundle.substr (0, bundle.find_last_of ('/'));
}

/** LV2_PATH with the built bundle and the LV2 specifications, which name the plug-in classes. */
std::string searchPath()
{
    // The colon separates the folders of the search path, so neither part may hold one in a
    // folder's name.
    return bundleFolder() + ":" + TESSIVIEW_LV2_SPECIFICATIONS;
}

/** What a command writes on its standard output. */
std::string outputOf (const std::string& command)
{
    // The pointer closes the pipe on every way out and skips pclose when popen gave null. The
    // command's exit status is dropped, so a caller that needs it has to make the command print
    // it.
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (popen (command.c_str(), "r"), pclose);
    std::string output;

    if (pipe == nullptr)
        return output;

    char buffer[4096];

    // Ends at the first read of zero bytes. The buffer has no terminating null, so each piece is
    // appended with its count.
    for (size_t count; (count = fread (buffer, 1, sizeof (buffer), pipe.get())) > 0;)
        output.append (buffer, count);

    return output;
}

/** A lilv world loaded from the search path above, as a host loads its own. */
struct LoadedWorld
{
    // The world and the URI node come from the member initialisers and exist before this body
    // runs. LV2_PATH has to be set before the load, which reads it, and it stays set for the rest
    // of the process. `plugin` is null when the bundle is not found, so each test asserts it
    // first; it belongs to the world and is not freed here.
    LoadedWorld()
    {
        setenv ("LV2_PATH", searchPath().c_str(), 1);
        lilv_world_load_all (world);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    }

    ~LoadedWorld()
    {
        // Nodes belong to a world, so this one is freed while the world still exists.
        lilv_node_free (uri);
        lilv_world_free (world);
    }

    LoadedWorld (const LoadedWorld&) = delete;
    LoadedWorld& operator= (const LoadedWorld&) = delete;

    /** A URI node that frees itself. */
    std::unique_ptr<LilvNode, void (*) (LilvNode*)> node (const char* uriText) const
    {
        // The node must be gone before the world is. A local declared after its LoadedWorld meets
        // this, as locals are destroyed in reverse order.
        return { lilv_new_uri (world, uriText), lilv_node_free };
    }

    /** The single value of a subject's property, or null. */
    std::unique_ptr<LilvNode, void (*) (LilvNode*)> value (const LilvNode* subject, const char* property) const
    {
        // The temporary predicate node lives until the whole return expression is evaluated, long
        // enough for the lookup. A missing property gives a null pointer, which the deleter is
        // never called on.
        return { lilv_world_get (world, subject, node (property).get(), nullptr), lilv_node_free };
    }

    // Members are initialised in the order they are declared: `uri` needs `world`, so it has to
    // stay below it.
    LilvWorld* world = lilv_world_new();
    LilvNode* uri = lilv_new_uri (world, pluginUri.c_str());
    const LilvPlugin* plugin = nullptr;
};

/** The host side of urid:map: each URI gets its number, from 1. */
struct UridMap
{
    // Static, because the C interface takes a plain function; the handle brings the object back.
    // The first URI gets 1, the next new one 2, and asking for the first again gives 1. Numbers
    // start at 1 because 0 is no valid URID, and a URI's index in `uris` is its number minus one.
    // Entries are never removed or moved, as the plug-in keeps the numbers it was given.
    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = static_cast<UridMap*> (handle)->uris;

        for (size_t index = 0; index < uris.size(); ++index)
            if (uris[index] == uri)
                return static_cast<LV2_URID> (index + 1);

        uris.emplace_back (uri);
        return static_cast<LV2_URID> (uris.size());
    }

    LV2_URID operator() (const char* uri) { return map (this, uri); }

    std::vector<std::string> uris;
    // Holds this object's own address, so a copied or moved UridMap would still map into the old
    // one.
    LV2_URID_Map feature { this, map };
};

/** An atom sequence port's buffer, 8-byte aligned as the atom extension asks. */
struct SequenceBuffer
{
    /** Empty, as an input the host has nothing to say in. */
    void clearForInput (LV2_URID sequenceType)
    {
        // An atom's size leaves out its own header: a sequence without events is just its body, 8
        // bytes.
        sequence()->atom = { sizeof (LV2_Atom_Sequence_Body), sequenceType };
        sequence()->body = {};
    }

    /** All space free, as an output for the plug-in to write into. */
    void clearForOutput (LV2_URID chunkType)
    {
        // For an output the size tells the plug-in how much it may write after the header: 16384 -
        // 8 = 16376 bytes. The plug-in replaces size and type with those of what it wrote, so this
        // has to be set again before every block.
        sequence()->atom = { static_cast<uint32_t> (sizeof (words) - sizeof (LV2_Atom)), chunkType };
    }

    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (words); }

    // The element type gives the 8-byte alignment; a plain char array would not promise it.
    uint64_t words[16384 / sizeof (uint64_t)] {};
};
} // namespace

TEST (Lv2Bundle, Lv2lsFindsTheOneRealUriInTheBuild)
{
    // The comparison covers the whole output, so a second plug-in in the folder would fail it as
    // surely as a missing one.
    EXPECT_EQ (outputOf ("LV2_PATH='" + bundleFolder() + "' '" TESSIVIEW_LV2LS "'"), pluginUri + "\n");
    EXPECT_EQ (pluginUri, "https://ferrowave.example/plugins/tessiview");
}

TEST (Lv2Bundle, InstallPutsItIntoDotLv2BesideTheVst3WhereHostsFindIt)
{
    // As the set-up installs into the home folder.
    const std::filesystem::path home = TESSIVIEW_INSTALL_TEST_HOME;
    // Files left by an earlier run could make the checks below pass although the install put
    // nothing there.
    std::filesystem::remove_all (home);

    // The last line "installed" appears only if the install command succeeded, which stands in for
    // the exit status that outputOf drops. Error messages are merged into the output so that a
    // failed assertion shows them.
    const auto installed = outputOf ("'" TESSIVIEW_CMAKE "' --install '" TESSIVIEW_BUILD_DIR "' --prefix '" + home.string() + "' --component plugin 2>&1 && echo installed");
    ASSERT_TRUE (installed.ends_with ("installed\n")) << installed;

    for (const auto* file : { ".lv2/Tessiview.lv2/manifest.ttl", ".lv2/Tessiview.lv2/dsp.ttl", ".lv2/Tessiview.lv2/ui.ttl",
                              ".lv2/Tessiview.lv2/libTessiview.so", ".vst3/Tessiview.vst3/Contents/x86_64-linux/Tessiview.so" })
        EXPECT_TRUE (std::filesystem::is_regular_file (home / file)) << file;

    EXPECT_EQ (outputOf ("LV2_PATH='" + (home / ".lv2").string() + "' '" TESSIVIEW_LV2LS "'"), pluginUri + "\n");
    std::filesystem::remove_all (home);
}

TEST (Lv2Bundle, Lv2infoShowsNameMakerClassAudioPortsAndEditor)
{
    const auto info = outputOf ("LV2_PATH='" + searchPath() + "' '" TESSIVIEW_LV2INFO "' '" + pluginUri + "'");

    const char* expectedLines[] = {
        "Name: +Tessiview",
        "Class: +Analyser Plugin",
        "Author: +Ferrowave",
        "Author Email: +mailto:support@ferrowave\\.example",
        "Author Homepage: +https://ferrowave\\.example",
        "Extension Data: +http://lv2plug\\.in/ns/ext/state#interface",
        "Class: +http://lv2plug\\.in/ns/extensions/ui#X11UI",
        "Binary: +file://.*/Tessiview\\.lv2/libTessiview\\.so",
    };

    // The leading white space and the closing line break pin each pattern to a whole entry, so
    // "Tessiview" does not match a longer name. The " +" allows for the padding that lines up the
    // columns.
    for (const auto* line : expectedLines)
        EXPECT_TRUE (std::regex_search (info, std::regex (std::string ("\\s") + line + "\n"))) << line << " in\n" << info;

    // Two audio inputs and two audio outputs, and no other audio port. Each port is a block of
    // lines, its types in no fixed order.
    const std::regex portBlock ("\tPort \\d+:\n((?:\t\t.*\n)+)");
    // Captures the port's symbol without the padding in front of it.
    const std::regex symbol ("Symbol: +(\\S+)");
    std::string audioPorts;

    // Each match is one port: a header line with one tab and the lines with two tabs below it. A
    // default-made iterator marks the end.
    for (std::sregex_iterator port (info.begin(), info.end(), portBlock), end; port != end; ++port)
    {
        const auto lines = (*port)[1].str();
        std::smatch name;

        // Skips ports of other types. This only looks for the type's line anywhere in the block,
        // so the order of the types does not matter.
        if (lines.find ("lv2core#AudioPort\n") == std::string::npos || ! std::regex_search (lines, name, symbol))
            continue;

        // Adds direction and symbol, such as "in:audio_in_1 ", in the order the ports are listed.
        // The one string below thus checks number, order, names and directions together.
        audioPorts += (lines.find ("lv2core#InputPort\n") != std::string::npos ? "in:" : "out:") + name[1].str() + " ";
    }

    EXPECT_EQ (audioPorts, "in:audio_in_1 in:audio_in_2 out:audio_out_1 out:audio_out_2 ");
}

TEST (Lv2Bundle, LilvReadsTheSixParametersWithTheirNamesUnitsRangesAndDefaults)
{
    LoadedWorld lv2;
    ASSERT_NE (lv2.plugin, nullptr);

    const struct Case
    {
        const char* id;
        const char* label;
        const char* unit; // null: none
        double minimum, defaultValue, maximum;
    } cases[] = {
        { "channel", "Channel", nullptr, 0.0, 0.0, 3.0 },
        { "tuning", "Tuning", LV2_UNITS__hz, 415.305, 440.0, 466.164 },
        { "rangeMin", "Range min", LV2_UNITS__db, -100.0, -50.0, 40.0 },
        { "rangeMax", "Range max", LV2_UNITS__db, -100.0, 10.0, 40.0 },
        { "smoothingUp", "Smoothing up", nullptr, 0.0, 0.7, 1.0 },
        { "smoothingDown", "Smoothing down", nullptr, 0.0, 0.9, 1.0 },
    };

    // Hosts set them by message, as properties: they are writable and readable, and not ports.
    for (const auto* access : { LV2_PATCH__writable, LV2_PATCH__readable })
    {
        // The size and the six lookups together prove the set is exactly these six: a count alone
        // would miss a renamed property, the lookups alone an extra one. The collection is the
        // caller's to free.
        auto* properties = lilv_plugin_get_value (lv2.plugin, lv2.node (access).get());
        EXPECT_EQ (lilv_nodes_size (properties), 6u) << access;

        for (const auto& c : cases)
            EXPECT_TRUE (lilv_nodes_contains (properties, lv2.node ((pluginUri + ":" + c.id).c_str()).get())) << access << " " << c.id;

        lilv_nodes_free (properties);
    }

    for (const auto& c : cases)
    {
        const auto property = lv2.node ((pluginUri + ":" + c.id).c_str());
        // A missing or non-numeric value becomes NaN, which fails every EXPECT_NEAR; a fallback of
        // 0 would pass for the channel, whose minimum and default are 0. Integers are accepted
        // because a description may write a whole number without a decimal point.
        const auto number = [&] (const char* predicate)
        {
            const auto value = lv2.value (property.get(), predicate);
            const auto isNumber = value != nullptr && (lilv_node_is_float (value.get()) || lilv_node_is_int (value.get()));
            return isNumber ? (double) lilv_node_as_float (value.get()) : std::nan ("");
        };

        const auto label = lv2.value (property.get(), LILV_NS_RDFS "label");
        ASSERT_NE (label, nullptr) << c.id;
        EXPECT_STREQ (lilv_node_as_string (label.get()), c.label);

        // Every value travels as a float, the channel's too (see the messages' test below).
        const auto type = lv2.value (property.get(), LILV_NS_RDFS "range");
        ASSERT_NE (type, nullptr) << c.id;
        EXPECT_STREQ (lilv_node_as_uri (type.get()), LV2_ATOM__Float);

        const auto unit = lv2.value (property.get(), LV2_UNITS__unit);
        // No unit reads as an empty string on both sides, so an unexpected unit fails just as a
        // missing one does.
        EXPECT_EQ (unit != nullptr ? std::string (lilv_node_as_uri (unit.get())) : std::string(), c.unit != nullptr ? c.unit : "") << c.id;

        EXPECT_TRUE (lilv_world_ask (lv2.world, property.get(), lv2.node (LILV_NS_RDF "type").get(), lv2.node (LV2_CORE_PREFIX "Parameter").get())) << c.id;
        // The numbers pass through a float, which cannot hold 415.305 exactly; the tolerance is
        // wider than that rounding.
        EXPECT_NEAR (number (LV2_CORE__minimum), c.minimum, 1.0e-4) << c.id;
        EXPECT_NEAR (number (LV2_CORE__default), c.defaultValue, 1.0e-4) << c.id;
        EXPECT_NEAR (number (LV2_CORE__maximum), c.maximum, 1.0e-4) << c.id;
    }

    // None of them is a control port: the audio ports, the two message ports and the host's own.
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (lv2.plugin, lv2.node (LV2_CORE__ControlPort).get(), lv2.node (LV2_CORE__InputPort).get(), nullptr), 2u);
}

TEST (Lv2Bundle, TheChannelIsAWholeNumberWithItsFourStepsNamedAtTheirPlainValues)
{
    LoadedWorld lv2;
    ASSERT_NE (lv2.plugin, nullptr);

    // A host finds the properties among the plug-in's writable ones; lilv reads the plug-in's
    // description then.
    lilv_nodes_free (lilv_plugin_get_value (lv2.plugin, lv2.node (LV2_PATCH__writable).get()));

    // Collects a property's scale points as value to label. The map sorts by value, so the order
    // in the description does not matter. An empty map means that the property has no usable scale
    // points.
    const auto steps = [&] (const char* id)
    {
        std::map<double, std::string> named;
        const auto property = lv2.node ((pluginUri + ":" + id).c_str());
        auto* points = lilv_world_find_nodes (lv2.world, property.get(), lv2.node (LV2_CORE__scalePoint).get(), nullptr);

        LILV_FOREACH (nodes, i, points)
        {
            const auto* point = lilv_nodes_get (points, i);
            const auto label = lv2.value (point, LILV_NS_RDFS "label");
            const auto value = lv2.value (point, LILV_NS_RDF "value");

            // A point without a label or a value is left out, and the comparison with the expected
            // map then shows the gap.
            if (label != nullptr && value != nullptr)
                named[(double) lilv_node_as_float (value.get())] = lilv_node_as_string (label.get());
        }

        lilv_nodes_free (points);
        return named;
    };

    EXPECT_EQ (steps ("channel"), (std::map<double, std::string> { { 0.0, "Left" }, { 1.0, "Right" }, { 2.0, "Mid" }, { 3.0, "Side" } }));

    const auto channel = lv2.node ((pluginUri + ":channel").c_str());

    for (const auto* property : { LV2_CORE__integer, LV2_CORE__enumeration })
        EXPECT_TRUE (lilv_world_ask (lv2.world, channel.get(), lv2.node (LV2_CORE__portProperty).get(), lv2.node (property).get())) << property;

    // The other five are continuous.
    for (const auto* id : { "tuning", "rangeMin", "rangeMax", "smoothingUp", "smoothingDown" })
    {
        EXPECT_TRUE (steps (id).empty()) << id;
        // The null object matches anything, so this asserts that there is no port property at all,
        // not just none of the two above.
        EXPECT_FALSE (lilv_world_ask (lv2.world, lv2.node ((pluginUri + ":" + id).c_str()).get(), lv2.node (LV2_CORE__portProperty).get(), nullptr)) << id;
    }
}

TEST (Lv2Bundle, LilvReadsIdentityVersionStateAndEditor)
{
    LoadedWorld lv2;
    ASSERT_NE (lv2.plugin, nullptr);

    const auto name = std::unique_ptr<LilvNode, void (*) (LilvNode*)> (lilv_plugin_get_name (lv2.plugin), lilv_node_free);
    EXPECT_STREQ (lilv_node_as_string (name.get()), "Tessiview");
    const auto maker = std::unique_ptr<LilvNode, void (*) (LilvNode*)> (lilv_plugin_get_author_name (lv2.plugin), lilv_node_free);
    EXPECT_STREQ (lilv_node_as_string (maker.get()), "Ferrowave");
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (lilv_plugin_get_class (lv2.plugin))), LV2_CORE__AnalyserPlugin);

    // Version 0.2.0: the major version is the URI's, the others are numbers hosts compare.
    EXPECT_EQ (lilv_node_as_int (lv2.value (lv2.uri, LV2_CORE__minorVersion).get()), 2);
    EXPECT_EQ (lilv_node_as_int (lv2.value (lv2.uri, LV2_CORE__microVersion).get()), 0);
    const auto release = lv2.value (lv2.uri, LILV_NS_DOAP "release");
    ASSERT_NE (release, nullptr);
    EXPECT_STREQ (lilv_node_as_string (lv2.value (release.get(), LILV_NS_DOAP "revision").get()), "0.2.0");

    // The saved state goes through the state extension.
    EXPECT_TRUE (lilv_plugin_has_extension_data (lv2.plugin, lv2.node (LV2_STATE__interface).get()));

    // No MIDI: no port takes or sends MIDI events.
    for (uint32_t index = 0; index < lilv_plugin_get_num_ports (lv2.plugin); ++index)
        EXPECT_FALSE (lilv_port_supports_event (lv2.plugin, lilv_plugin_get_port_by_index (lv2.plugin, index), lv2.node (LV2_MIDI__MidiEvent).get()))
            << "port " << index;

    // One editor, an X11 window, in the plug-in's own binary.
    auto* uis = lilv_plugin_get_uis (lv2.plugin);
    // Fatal, because the next lines take the first editor from the collection, which must exist.
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    EXPECT_TRUE (lilv_ui_is_a (ui, lv2.node (LV2_UI__X11UI).get()));
    // Compares the two binaries' URIs, so an editor in a library of its own would fail here.
    EXPECT_TRUE (lilv_node_equals (lilv_ui_get_binary_uri (ui), lilv_plugin_get_library_uri (lv2.plugin)));
    lilv_uis_free (uis);
}

/** The plug-in instantiated through lilv with the features it requires, every port connected,
    activated; run() runs one block with an empty message input.
*/
struct RunningInstance
{
    static constexpr int32_t blockSize = 256;

    explicit RunningInstance (const LoadedWorld& lv2In)
        : lv2 (lv2In)
    {
        // The feature and option members have their initialisers below and are complete before
        // this body runs. The result is null if the plug-in refuses; the constructor then stops,
        // and a test has to check `instance` before it calls run().
        instance = lilv_plugin_instantiate (lv2.plugin, 48000.0, features);

        if (instance == nullptr)
            return;

        for (uint32_t channel = 0; channel < 2; ++channel)
        {
            // Sized before the address is handed over: the plug-in keeps the pointer, so these
            // vectors must not be resized while it is connected.
            inputs[channel].resize (blockSize);
            outputs[channel].resize (blockSize);
            lilv_instance_connect_port (instance, channel, inputs[channel].data());
            // The audio ports are taken by position: inputs at 0 and 1, outputs at 2 and 3. The
            // other ports are looked up by their symbols.
            lilv_instance_connect_port (instance, channel + 2, outputs[channel].data());
        }

        lilv_instance_connect_port (instance, portIndex ("in"), control.sequence());
        lilv_instance_connect_port (instance, portIndex ("out"), notifications.sequence());
        lilv_instance_connect_port (instance, portIndex ("latency"), &latency);
        lilv_instance_connect_port (instance, portIndex ("freeWheeling"), &freeWheeling);
        lilv_instance_connect_port (instance, portIndex ("enabled"), &enabled);
        // Comes after the last connection, so that the plug-in starts with a buffer behind every
        // port.
        lilv_instance_activate (instance);
    }

    ~RunningInstance()
    {
        if (instance != nullptr)
        {
            // The reverse of the set-up: an active instance is deactivated before it is freed.
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    RunningInstance (const RunningInstance&) = delete;
    RunningInstance& operator= (const RunningInstance&) = delete;

    void run()
    {
        // Both buffers are prepared anew for each block, as the last one left the plug-in's own
        // size and type in the output.
        control.clearForInput (urids (LV2_ATOM__Sequence));
        notifications.clearForOutput (urids (LV2_ATOM__Chunk));
        lilv_instance_run (instance, blockSize);
    }

    uint32_t portIndex (const char* symbol) const
    {
        auto* node = lilv_new_string (lv2.world, symbol);
        const auto* port = lilv_plugin_get_port_by_symbol (lv2.plugin, node);
        lilv_node_free (node);
        EXPECT_NE (port, nullptr) << symbol;
        return port != nullptr ? lilv_port_get_index (lv2.plugin, port) : 0;
    }

    const LoadedWorld& lv2;
    // Has to stay above the options and features: their initialisers call it and take its address.
    UridMap urids;
    // The options below point to these two, so they have to live as long as the instance. The
    // lower bound of 1 leaves shorter blocks open to the host; the upper one is the size that
    // run() uses.
    const int32_t minimumBlockSize = 1, maximumBlockSize = blockSize;
    // An entry with key 0 and no value ends the list, as no count is passed along.
    const LV2_Options_Option options[3] = {
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), urids (LV2_ATOM__Int), &minimumBlockSize },
        { LV2_OPTIONS_INSTANCE, 0, urids (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids (LV2_ATOM__Int), &maximumBlockSize },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &urids.feature };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // Ends with a null pointer, as lilv expects. The entries are addresses of members of this
    // object, one reason why it cannot be copied.
    const LV2_Feature* const features[4] = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvInstance* instance = nullptr;
    std::vector<float> inputs[2], outputs[2];
    SequenceBuffer control, notifications;
    // Latency starts at -1, a value no plug-in reports, so reading 0 later proves that the plug-in
    // wrote the port.
    float latency = -1.0f, freeWheeling = 0.0f, enabled = 1.0f;
};

TEST (Lv2Bundle, LilvInstantiatesItWithTheFeaturesItRequiresAndTheAudioPassesThroughBitIdenticalEnabledOrNot)
{
    LoadedWorld lv2;
    ASSERT_NE (lv2.plugin, nullptr);
    RunningInstance plugin (lv2);
    ASSERT_NE (plugin.instance, nullptr);

    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    // Once false it stays false, so one differing block fails the test without a message for each
    // block.
    auto identical = true;

    // Enabled, then bypassed through the host's "enabled" port.
    for (int block = 0; block < 16; ++block)
    {
        // Blocks 0 to 7 run enabled and 8 to 15 bypassed, in one instance, so the switch between
        // the two is covered as well.
        plugin.enabled = block < 8 ? 1.0f : 0.0f;

        for (auto& input : plugin.inputs)
            for (auto& sample : input)
                sample = uniform (random);

        plugin.run();

        // Compares bytes, not numbers: even a zero that changed its sign would count as a
        // difference.
        for (int channel = 0; channel < 2; ++channel)
            identical = identical && std::memcmp (plugin.inputs[channel].data(), plugin.outputs[channel].data(), sizeof (float) * RunningInstance::blockSize) == 0;
    }

    EXPECT_TRUE (identical);
    EXPECT_EQ (plugin.latency, 0.0f);
}

TEST (Lv2Bundle, HostHearsEveryParametersValueInTheTypeItsRangeDeclaresFromTheFirstBlockOn)
{
    LoadedWorld lv2;
    ASSERT_NE (lv2.plugin, nullptr);
    RunningInstance plugin (lv2);
    ASSERT_NE (plugin.instance, nullptr);
    plugin.run();

    // What the plug-in says on its notification port: patch:Set messages, property to value.
    struct Heard
    {
        std::string type;
        double value;
    };
    std::map<std::string, Heard> heard;
    auto& urids = plugin.urids;

    LV2_ATOM_SEQUENCE_FOREACH (plugin.notifications.sequence(), event)
    {
        // Other kinds of event may share the port; the cast below is valid only for an object.
        if (event->body.type != urids (LV2_ATOM__Object))
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != urids (LV2_PATCH__Set))
            continue;

        // Both start as null because the query leaves the pointer of an absent key untouched,
        // which the two assertions then catch. The 0 at the end of the call closes its list of
        // keys.
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, urids (LV2_PATCH__property), &property, urids (LV2_PATCH__value), &value, 0);
        ASSERT_NE (property, nullptr);
        ASSERT_NE (value, nullptr);
        // Checked before the body is read as a URID; another type would make the index below
        // meaningless.
        ASSERT_EQ (property->type, urids (LV2_ATOM__URID));

        // Turns numbers back into text: URID 5 is uris[4]. Both references point into the vector,
        // so no new URI may be mapped while they are in use, as growth could move the strings.
        const auto& name = urids.uris[reinterpret_cast<const LV2_Atom_URID*> (property)->body - 1];
        const auto& type = urids.uris[value->type - 1];
        // A type other than float or int gives NaN, which fails the comparison of values below.
        const auto number = type == LV2_ATOM__Float ? (double) reinterpret_cast<const LV2_Atom_Float*> (value)->body
                          : type == LV2_ATOM__Int   ? (double) reinterpret_cast<const LV2_Atom_Int*> (value)->body
                                                    : std::nan ("");
        // If a property is sent twice in the block, the later message counts.
        heard[name] = { type, number };
    }

    const struct
    {
        const char* id;
        double value;
    } cases[] = { { "channel", 0.0 }, { "tuning", 440.0 }, { "rangeMin", -50.0 }, { "rangeMax", 10.0 }, { "smoothingUp", 0.7 }, { "smoothingDown", 0.9 } };

    for (const auto& c : cases)
    {
        const auto uri = pluginUri + ":" + c.id;
        const auto found = heard.find (uri);
        ASSERT_NE (found, heard.end()) << c.id;
        EXPECT_NEAR (found->second.value, c.value, 1.0e-6) << c.id;

        const auto declared = lv2.value (lv2.node (uri.c_str()).get(), LILV_NS_RDFS "range");
        ASSERT_NE (declared, nullptr) << c.id;
        // Compares the type the message really had with the range in the description, so the two
        // cannot drift apart unnoticed.
        EXPECT_EQ (found->second.type, lilv_node_as_uri (declared.get())) << c.id;
    }

    // Said once: the next block is quiet.
    plugin.run();
    // The size of the body alone means no events. An output the plug-in had not touched would
    // still show the 16376 bytes of free space, so this also proves that it wrote an empty
    // sequence.
    EXPECT_EQ (plugin.notifications.sequence()->atom.size, sizeof (LV2_Atom_Sequence_Body));
}
