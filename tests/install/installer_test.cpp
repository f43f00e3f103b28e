/*
 * Runs the installer's install and uninstall passes against real files in a scratch tree. Calls
 * travel from the setup through FaultyFiles, which can record or spoil them, to CrtFiles, which
 * maps drive letters to folders of the tree. Messages are collected in a vector instead of being
 * shown. A test lays out the package and the host's folders first, runs one or both passes, then
 * checks the result, the messages and the files left behind.
 */
#include "install/installer.h"

#include "install/crt_files.h"
#include "install/install_paths.h"
#include "tests/install/config_cases.h"
#include "tests/install/install_tree.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace install {
namespace {

using testing::InstallTree;

// The last line names zelvar_wave.p in lower case. It must neither pass for the ZELVAR marker,
// which would keep install from appending, nor be dropped by uninstall.
const std::string userConfig =
    "; host configuration\r\n"
    "Plugin ImageLoader TGA d:\\newtek\\plugins\\tga.p TGA\r\n"
    "Plugin DisplacementHandler Wave d:\\newtek\\plugins\\zelvar_wave.p Wave\r\n";

// Passes everything to the real files, with faults switched on by the test.
class FaultyFiles final : public InstallFiles {
public:
    // Only a reference is kept, so the wrapped files must outlive this object.
    explicit FaultyFiles(InstallFiles &inner) : inner(inner) {}

    bool writeFailsHalfWay = false;
    bool writeRefused = false;  // a folder the user may not create files in
    bool replaceFails = false;
    bool readRunsOutOfMemory = false;
    // Paths asked about through exists, in call order, so a test can check which drives were
    // tried.
    std::vector<std::string> probes;

    bool exists(const std::string &path) override {
        probes.push_back(path);
        return inner.exists(path);
    }
    std::optional<std::string> readForUpdate(const std::string &path) override {
        // Throws before the real file is touched, so the disk stays as it was.
        if (readRunsOutOfMemory) throw std::bad_alloc();
        return inner.readForUpdate(path);
    }
    bool writeNew(const std::string &path, const std::string &bytes) override {
        if (writeRefused) return false;
        if (writeFailsHalfWay) {
            // Leaves a real file holding half the bytes and then reports failure, so the caller
            // has a leftover to clear away.
            inner.writeNew(path, bytes.substr(0, bytes.size() / 2));
            return false;
        }
        return inner.writeNew(path, bytes);
    }
    bool replace(const std::string &from, const std::string &to) override {
        // With the fault on, the real replace is not called and both files stay as they are.
        return !replaceFails && inner.replace(from, to);
    }
    bool copyFile(const std::string &from, const std::string &to) override { return inner.copyFile(from, to); }
    bool makeFolder(const std::string &path) override { return inner.makeFolder(path); }
    bool removeFile(const std::string &path) override { return inner.removeFile(path); }
    bool removeFolder(const std::string &path) override { return inner.removeFolder(path); }

private:
    InstallFiles &inner;
};

class Installer : public ::testing::Test {
protected:
    // Members are built in the order declared, and each one uses those above it: crt needs the
    // tree's root, files wraps crt, and setup refers to files and messages. Reordering them would
    // use objects that do not exist yet.
    InstallTree tree;
    CrtFiles crt{driveFolderMapper(tree.root().string())};
    FaultyFiles files{crt};
    std::vector<std::string> messages;
    // The program path fixes where the package is looked for: P:\dist, which is p/dist in the
    // tree.
    InstallerSetup setup{files, [this](const std::string &m) { messages.push_back(m); }, "P:\\dist\\install.exe"};

    // The package beside the program, every file with its own contents.
    void writePackage() {
        // Contents include the file's own name, so a sample copied under a wrong name is noticed
        // by installedEverything.
        tree.write("p/dist/zelvar.p", "module bytes");
        for (std::string_view s : sampleScenes)
            tree.write("p/dist/zelvar/" + std::string(s), "scene " + std::string(s));
        for (std::string_view o : sampleObjects)
            tree.write("p/dist/zelvar/objects/" + std::string(o), "object " + std::string(o));
    }
    void writeHostTree(char drive, const std::string &config = userConfig) {
        const std::string d = folderOf(drive);
        tree.makeFolder(d + "/newtek/plugins");
        tree.write(d + "/newtek/programs/LW.CFG", config);
    }
    std::string config(char drive) const { return tree.read(folderOf(drive) + "/newtek/programs/LW.CFG"); }
    // Maps a drive letter to its lower-case folder: 'D' is 68, and 68 - 65 + 97 = 100, which is
    // 'd'.
    static std::string folderOf(char drive) { return std::string(1, static_cast<char>(drive - 'A' + 'a')); }
    bool installedEverything(char drive) const {
        const std::string d = folderOf(drive);
        // A wrong content gives false, but a missing file makes read throw, which fails the test
        // with the path in the message.
        bool all = tree.read(d + "/newtek/plugins/zelvar.p") == "module bytes";
        for (std::string_view s : sampleScenes)
            all = all && tree.read(d + "/newtek/zelvar/" + std::string(s)) == "scene " + std::string(s);
        for (std::string_view o : sampleObjects)
            all = all && tree.read(d + "/newtek/zelvar/objects/" + std::string(o)) == "object " + std::string(o);
        return all;
    }
};

// The tree is empty, so the search has to run through every candidate. C to Y is 23 letters, and
// without N 22 probes remain; Z is the end mark and must not appear.
TEST_F(Installer, ProbesCandidatesCToYWithoutNAndNeverTheEndMark) {
    EXPECT_EQ(std::nullopt, findHostDrive(files, driveCandidates));
    std::vector<std::string> expected;
    for (char c = 'C'; c <= 'Y'; ++c)
        if (c != 'N') expected.push_back(std::string{c} + ":\\newtek");
    EXPECT_EQ(expected, files.probes);
}

TEST_F(Installer, HostDriveIsTheFirstCandidateWithANewtekFolderOrFile) {
    struct Case {
        std::string withNewtek;
        std::optional<char> expected;
    };
    const Case cases[] = {
        {"de", 'D'},         {"ed", 'D'},          {"cy", 'C'},          {"y", 'Y'},         {"n", std::nullopt},
        {"z", std::nullopt}, {"nz", std::nullopt}, {"ab", std::nullopt}, {"", std::nullopt},
    };
    for (const Case &c : cases) {
        // Each case gets its own tree, as folders left from an earlier case would change which
        // drive is found first. The pair "ed" and "de" shows that the order of candidates decides,
        // not the order of creation.
        InstallTree drives;
        CrtFiles mapped(driveFolderMapper(drives.root().string()));
        for (char d : c.withNewtek) drives.makeFolder(std::string{d} + "/newtek");
        EXPECT_EQ(c.expected, findHostDrive(mapped, driveCandidates)) << c.withNewtek;
    }
    // A plain file named newtek passes the existence test as well.
    tree.write("g/newtek", "");
    EXPECT_EQ('G', findHostDrive(crt, driveCandidates));
}

TEST_F(Installer, NoHostTreeStopsBothPassesWithNothingChanged) {
    writePackage();
    // The only host folders are on N, which is no candidate, and on Z, which is the end mark, so
    // neither may be found.
    tree.makeFolder("n/newtek/programs");
    tree.write("z/newtek/programs/LW.CFG", userConfig);
    const auto before = tree.snapshot();
    EXPECT_EQ(PassResult::stopped, runInstall(setup));
    EXPECT_EQ(PassResult::stopped, runUninstall(setup));
    EXPECT_EQ((std::vector<std::string>{noHostTree, noHostTree}), messages);
    EXPECT_EQ(before, tree.snapshot());
}

TEST_F(Installer, InstallAppendsServerLinesAndCopiesModuleAndSamples) {
    writePackage();
    writeHostTree('D');
    // A second host tree on E shows that only the first drive found is changed.
    writeHostTree('E');
    EXPECT_EQ(PassResult::done, runInstall(setup));
    EXPECT_EQ(std::vector<std::string>{installedMessage}, messages);
    const std::string cfg = config('D');
    // Install writes a line end before its own lines even when the file already ends with one, so
    // an empty line separates the two parts here.
    EXPECT_EQ(userConfig + "\r\n", cfg.substr(0, userConfig.size() + 2));
    EXPECT_NE(std::string::npos,
              cfg.find("\r\nPlugin DisplacementHandler ZELVAR D:\\newtek\\plugins\\zelvar.p ZELVAR\r\n"));
    // This is the last server in the module's order, so nothing may follow it in the file.
    EXPECT_TRUE(
        cfg.ends_with("\r\nPlugin ItemMotionInterface ZELVAR_Motion D:\\newtek\\plugins\\zelvar.p ZELVAR_Motion\r\n"));
    EXPECT_TRUE(installedEverything('D'));
    EXPECT_EQ(userConfig, config('E'));
    EXPECT_FALSE(tree.exists("e/newtek/zelvar"));
    // The new contents are prepared under this name, and no such file may remain after success.
    EXPECT_FALSE(tree.exists("d/newtek/programs/LW.CFG.new"));
}

TEST_F(Installer, SecondInstallAppendsNothingButCopiesAgain) {
    writePackage();
    writeHostTree('D');
    runInstall(setup);
    const std::string once = config('D');
    // The spoiled module shows that the second pass still copies files, although the marker
    // already in LW.CFG keeps it from appending lines.
    tree.write("d/newtek/plugins/zelvar.p", "stale module");
    runInstall(setup);
    EXPECT_EQ(once, config('D'));
    EXPECT_TRUE(installedEverything('D'));
    EXPECT_EQ((std::vector<std::string>{installedMessage, installedMessage}), messages);
}

TEST_F(Installer, InstallFallsBackToNewtekConfigAndUninstallThenRefuses) {
    writePackage();
    tree.makeFolder("d/newtek/programs");
    tree.makeFolder("d/newtek/plugins");
    // The config lies one folder above its usual place, with none in programs. Install reports
    // that and uses this one; uninstall looks only in programs and stops, so the server lines and
    // files remain.
    tree.write("d/newtek/LW.CFG", userConfig);
    EXPECT_EQ(PassResult::done, runInstall(setup));
    EXPECT_EQ((std::vector<std::string>{programsConfigMissing, installedMessage}), messages);
    EXPECT_TRUE(tree.read("d/newtek/LW.CFG").starts_with(userConfig + "\r\nPlugin DisplacementHandler ZELVAR "));
    EXPECT_TRUE(installedEverything('D'));

    messages.clear();
    const auto before = tree.snapshot();
    EXPECT_EQ(PassResult::stopped, runUninstall(setup));
    EXPECT_EQ(std::vector<std::string>{uninstallConfigMissing}, messages);
    EXPECT_EQ(before, tree.snapshot());
}

TEST_F(Installer, InstallWithoutAnyConfigChangesNothing) {
    writePackage();
    tree.makeFolder("d/newtek/plugins");
    const auto before = tree.snapshot();
    // With no config in either place install stops before copying, so even the plugins folder that
    // is ready stays empty.
    EXPECT_EQ(PassResult::stopped, runInstall(setup));
    EXPECT_EQ((std::vector<std::string>{programsConfigMissing, fallbackConfigMissing}), messages);
    EXPECT_EQ(before, tree.snapshot());
}

TEST_F(Installer, InstallPassesOverSamplesMissingFromThePackage) {
    tree.write("p/dist/zelvar.p", "module bytes");
    // Only one sample is in the package. The others are passed over without a message, yet the
    // objects folder is still created.
    tree.write("p/dist/zelvar/fire.lws", "scene fire.lws");
    writeHostTree('D');
    EXPECT_EQ(PassResult::done, runInstall(setup));
    EXPECT_EQ(std::vector<std::string>{installedMessage}, messages);
    EXPECT_EQ("scene fire.lws", tree.read("d/newtek/zelvar/fire.lws"));
    EXPECT_FALSE(tree.exists("d/newtek/zelvar/snow.lws"));
    EXPECT_TRUE(tree.exists("d/newtek/zelvar/objects"));
}

// Snapshots taken before and after compare the whole tree, so any file or folder left over or
// wrongly deleted shows up. The 600 config lines name files like zelvar0.p in lower case, which
// must all survive.
TEST_F(Installer, InstallThenUninstallLeavesTheTreeAsItWasButTheUsersFiles) {
    writePackage();
    std::string longConfig;
    for (int i = 0; i < 600; ++i)
        longConfig +=
            "Plugin Class" + std::to_string(i) + " Name d:\\newtek\\plugins\\zelvar" + std::to_string(i) + ".p N\r\n";
    writeHostTree('D', longConfig);
    // A file that is not a sample keeps the objects folder from being empty, so uninstall must
    // leave both the file and its folders.
    tree.write("d/newtek/zelvar/objects/mine.lwo", "the user's object");
    const auto before = tree.snapshot();

    runInstall(setup);
    EXPECT_EQ(PassResult::done, runUninstall(setup));
    EXPECT_EQ((std::vector<std::string>{installedMessage, uninstalledMessage}), messages);

    auto after = tree.snapshot();
    // The line end written before the server lines stays behind.
    EXPECT_EQ(longConfig + "\r\n", after["d/newtek/programs/LW.CFG"]);
    // The one expected difference has been checked, so it is set back here to let the rest of the
    // tree be compared in one step.
    after["d/newtek/programs/LW.CFG"] = longConfig;
    EXPECT_EQ(before, after);
}

// Through the real files of the machine's C run time, byte for byte.
TEST_F(Installer, InstallThenUninstallGivesBackEveryOtherLineOfLongAndMixedFiles) {
    writePackage();
    for (const auto &c : testing::configsWithoutMarker()) {
        // Each round starts again with no messages and a newly written config, so the cases do not
        // depend on each other. For the 0-byte case the final file is just the one CR LF.
        messages.clear();
        writeHostTree('D', c.bytes);
        EXPECT_EQ(PassResult::done, runInstall(setup)) << c.what;
        const std::string installed = config('D');
        EXPECT_TRUE(installed.starts_with(c.bytes + "\r\nPlugin DisplacementHandler ZELVAR ")) << c.what;
        EXPECT_EQ(PassResult::done, runUninstall(setup)) << c.what;
        // The line end the install wrote first stays: it began our block or ended the last line.
        EXPECT_EQ(c.bytes + "\r\n", config('D')) << c.what;
        EXPECT_EQ((std::vector<std::string>{installedMessage, uninstalledMessage}), messages) << c.what;
    }
}

TEST_F(Installer, UninstallDropsLongMarkerLinesWholeAndKeepsTheirNeighbours) {
    writePackage();
    const std::string after = testing::lineOf(1000, "\n") + "last\r\n";
    for (const auto &line : testing::markerLines()) {
        // A marker line without a line end must be the last one, since text after it would become
        // part of that line. The other cases are followed by a line of 1,000 characters and a
        // short one, to show where the dropping stops.
        const std::string tail = line.bytes.ends_with("\n") ? after : "";
        writeHostTree('D', userConfig + line.bytes + tail);
        EXPECT_EQ(PassResult::done, runInstall(setup)) << line.what;
        // An unchanged file means install found the marker wherever it stood in the line, as
        // otherwise it would have appended its own lines.
        EXPECT_EQ(userConfig + line.bytes + tail, config('D')) << line.what << ": the marker was not seen";
        EXPECT_EQ(PassResult::done, runUninstall(setup)) << line.what;
        // The whole long line has to go. A piece left over, or a bite out of the next line, would
        // make this comparison fail.
        EXPECT_EQ(userConfig + tail, config('D')) << line.what;
    }
}

TEST_F(Installer, UninstallRemovesEveryMarkerLineAndEmptySampleFolders) {
    writePackage();
    // Another plug-in's line with the marker: install appends nothing, uninstall drops it too.
    writeHostTree('D', userConfig + "Plugin ShaderHandler OtherZELVAR c:\\o.p O\r\nlast\r\n");
    // No lines are appended because of the other marker, but the module and samples are still
    // copied, so uninstall has files and folders to remove.
    runInstall(setup);
    runUninstall(setup);
    EXPECT_EQ(userConfig + "last\r\n", config('D'));
    EXPECT_FALSE(tree.exists("d/newtek/plugins/zelvar.p"));
    EXPECT_FALSE(tree.exists("d/newtek/zelvar"));
    // The plugins folder is empty by now as well, but uninstall removes only the sample folders.
    EXPECT_TRUE(tree.exists("d/newtek/plugins"));
}

TEST_F(Installer, UninstallOfATreeWithoutSamplesStillRewritesAndReports) {
    // There is no module and no sample folder in this tree, so finding nothing to delete must not
    // turn the pass into a failure.
    writeHostTree('D', userConfig + "Plugin DisplacementHandler ZELVAR d:\\z.p ZELVAR\r\n");
    EXPECT_EQ(PassResult::done, runUninstall(setup));
    EXPECT_EQ(std::vector<std::string>{uninstalledMessage}, messages);
    EXPECT_EQ(userConfig, config('D'));
}

// A rewrite that fails keeps the old LW.CFG whole, leaves no half-written file beside it, says
// so instead of reporting success, and keeps the files the old LW.CFG still names.
TEST_F(Installer, FailedRewriteKeepsTheOldConfigAndReportsIt) {
    enum Fault { halfWay, refused, replace };
    for (Fault fault : {halfWay, refused, replace}) {
        SCOPED_TRACE(fault == halfWay       ? "write fails half way"
                         : fault == refused ? "the folder takes no new file"
                                            : "replace fails");
        // Each fault gets its own tree, wrapper and message list, because one round's leftovers
        // would spoil the next.
        InstallTree drives;
        CrtFiles mapped(driveFolderMapper(drives.root().string()));
        FaultyFiles faulty(mapped);
        std::vector<std::string> shown;
        const InstallerSetup s{faulty, [&](const std::string &m) { shown.push_back(m); }, "P:\\dist\\install.exe"};
        drives.write("p/dist/zelvar.p", "module bytes");
        drives.makeFolder("d/newtek/plugins");
        drives.write("d/newtek/programs/LW.CFG", userConfig);
        // The first install runs with all faults off, so the uninstall below has server lines to
        // remove and therefore a file to rewrite.
        runInstall(s);
        const std::string installed = drives.read("d/newtek/programs/LW.CFG");

        // Exactly one flag is set each round, and it stays on for both the uninstall and the
        // install that follow.
        faulty.writeFailsHalfWay = fault == halfWay;
        faulty.writeRefused = fault == refused;
        faulty.replaceFails = fault == replace;
        EXPECT_EQ(PassResult::stopped, runUninstall(s));
        EXPECT_EQ(installed, drives.read("d/newtek/programs/LW.CFG"));
        // In the half-way case the wrapper really did leave half a file, so its absence shows that
        // the installer cleaned up.
        EXPECT_FALSE(drives.exists("d/newtek/programs/LW.CFG.new"));
        EXPECT_TRUE(drives.exists("d/newtek/plugins/zelvar.p"));

        // The config is set back to one without the marker, because with the marker install would
        // have nothing to append and would not reach the failing write.
        drives.write("d/newtek/programs/LW.CFG", userConfig);
        drives.write("d/newtek/plugins/zelvar.p", "old");
        EXPECT_EQ(PassResult::stopped, runInstall(s));
        EXPECT_EQ(userConfig, drives.read("d/newtek/programs/LW.CFG"));
        // The old module is still there, which shows that install writes the config first and
        // copies nothing when that fails.
        EXPECT_EQ("old", drives.read("d/newtek/plugins/zelvar.p"));
        EXPECT_EQ((std::vector<std::string>{installedMessage, configWriteFailed, configWriteFailed}), shown);
    }
}

TEST_F(Installer, MemoryErrorStopsUninstallBeforeAnythingIsWrittenOrDeleted) {
    writePackage();
    writeHostTree('D');
    runInstall(setup);
    const auto before = tree.snapshot();
    // Switched on only after a good install, so that there is something uninstall could destroy.
    // The thrown bad_alloc must be caught inside the pass and turned into a message, and the equal
    // snapshots show that the config is read before anything is deleted.
    files.readRunsOutOfMemory = true;
    EXPECT_EQ(PassResult::stopped, runUninstall(setup));
    EXPECT_EQ((std::vector<std::string>{installedMessage, memoryError}), messages);
    EXPECT_EQ(before, tree.snapshot());
}

}  // namespace
}  // namespace install
