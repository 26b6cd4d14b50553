// The built `tamarind` program, run as a user's shell or script would run it, each test in a
// private TAMARIND_HOME. What is checked is what a script depends on: exit codes, the exact
// bytes and JSON on stdout, errors on stderr, and what is in the library afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "foundation/Json.h"
#include "library/ClipStore.h"
#include "foundation/ImageCodec.h"
#include "support/StoreTesting.h"
#include "support/Images.h"
#include "support/ProcessRunner.h"
#include "support/TemporaryFolder.h"

namespace tamarind {
namespace {

const std::string kKeePassXC = "org.keepassxc.KeePassXC";

std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

void write(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream stream(file, std::ios::binary);
    stream << bytes;
}

void write(const std::filesystem::path& file, const Data& bytes) { write(file, stringFromData(bytes)); }

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// "link:https://example.com, text:hello [F]": the clips of a JSON listing, in order.
std::string dump(const Json& clips) {
    std::string out;
    for (const Json& clip : clips) {
        if (!out.empty()) out += ", ";
        out += clip.at("kind").get<std::string>() + ":" + clip.at("displayTitle").get<std::string>();
        if (clip.at("isFavorite").get<bool>()) out += " [F]";
    }
    return out;
}

class TamarindCli : public ::testing::Test {
protected:
    ProcessCommand command(std::vector<std::string> arguments, std::optional<std::string> input = std::nullopt,
                           const TemporaryFolder* home = nullptr) const {
        return ProcessCommand{TAMARIND_BINARY,
                              std::move(arguments),
                              {{"TAMARIND_HOME", (home ? home : &home_)->path().string()}},
                              std::move(input)};
    }

    // Every run, whatever it tests, must end by itself and never with an escaped exception.
    static ProcessResult checked(ProcessResult result) {
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.signal, 0) << result.err;
        EXPECT_EQ(result.err.find("terminate called"), std::string::npos) << result.err;
        return result;
    }

    ProcessResult run(std::vector<std::string> arguments, std::optional<std::string> input = std::nullopt,
                      const TemporaryFolder* home = nullptr) const {
        return checked(runProcess(command(std::move(arguments), std::move(input), home)));
    }

    // A run that must end with `exitCode`; a failure names the command.
    ProcessResult exits(int exitCode, std::vector<std::string> arguments, std::optional<std::string> input = std::nullopt,
                        const TemporaryFolder* home = nullptr) const {
        std::string shown = "tamarind";
        for (const std::string& argument : arguments) shown += " " + argument;
        ProcessResult result = run(std::move(arguments), std::move(input), home);
        EXPECT_EQ(result.exitCode, exitCode) << shown << "\n" << result.err;
        return result;
    }

    // A run that must fail with `exitCode` and name `named` on stderr.
    ProcessResult fails(int exitCode, std::vector<std::string> arguments, const std::string& named,
                        std::optional<std::string> input = std::nullopt, const TemporaryFolder* home = nullptr) const {
        ProcessResult result = exits(exitCode, std::move(arguments), std::move(input), home);
        EXPECT_NE(result.err.find(named), std::string::npos) << result.err;
        return result;
    }

    // Stdout of a run that must succeed.
    std::string ok(std::vector<std::string> arguments, std::optional<std::string> input = std::nullopt,
                   const TemporaryFolder* home = nullptr) const {
        return exits(0, std::move(arguments), std::move(input), home).out;
    }

    Json json(std::vector<std::string> arguments, std::optional<std::string> input = std::nullopt,
              const TemporaryFolder* home = nullptr) const {
        std::string out = ok(std::move(arguments), std::move(input), home);
        auto parsed = parseJson(out);
        EXPECT_TRUE(parsed) << "not JSON: " << out;
        return parsed.value_or(Json());
    }

    // The new clip's id; the add must insert.
    std::string add(std::vector<std::string> arguments, std::optional<std::string> input = std::nullopt,
                    const TemporaryFolder* home = nullptr) const {
        arguments.insert(arguments.begin(), {"add", "--json"});
        Json result = json(std::move(arguments), std::move(input), home);
        EXPECT_EQ(result.value("result", ""), "inserted") << result.dump();
        return result.value("id", "");
    }

    long long total(const TemporaryFolder* home = nullptr) const {
        return json({"stats", "--json"}, std::nullopt, home).value("total", -1LL);
    }

    std::filesystem::path libraryFolder() const { return home_.path() / "share" / "Tamarind"; }
    std::filesystem::path storeFile() const { return libraryFolder() / kMainStoreFilename; }

    TemporaryFolder home_;
};

// --- add, list, show, get ---------------------------------------------------------------------------

// Which copies the gate refuses is the library's; here, how each result is printed.
TEST_F(TamarindCli, AddPrintsOneResultADuplicateKeepsItsIDAndARejectionExitsOne) {
    ProcessResult first = run({"add", "--json", "first clip"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    std::string id = json({"list", "--json"}).at(0).at("id");
    EXPECT_EQ(first.out, R"({"result":"inserted","id":")" + id + "\"}\n");
    EXPECT_EQ(ok({"add", "--json", "--text", "first clip"}), R"({"result":"deduplicated","id":")" + id + "\"}\n");
    EXPECT_EQ(ok({"add", "first clip"}), "deduplicated " + id + "\n");

    EXPECT_EQ(exits(1, {"add", "--json", "--source-app", kKeePassXC, "hunter2"}).out,
              R"({"result":"rejected","reason":"excludedApp","detail":"org.keepassxc.KeePassXC"})"
              "\n");
    EXPECT_EQ(exits(1, {"add", "--type", "org.nspasteboard.ConcealedType", "hunter2"}).out,
              "rejected: concealedPasteboardType (org.nspasteboard.ConcealedType)\n");
    EXPECT_EQ(total(), 1);
}

TEST_F(TamarindCli, GetGivesBackTheExactBytesOfPipedText) {
    const std::string text = "Grüße aus Köln, 東京 ✓\n\tindented line\n";
    std::string piped = add({"-"}, text);
    std::string implicit = add({}, "read from stdin without a dash\n");
    EXPECT_EQ(ok({"get", piped}), text);
    EXPECT_EQ(ok({"get", implicit}), "read from stdin without a dash\n");

    Json shown = json({"show", "--json", piped});
    EXPECT_EQ(shown.value("id", ""), piped);
    EXPECT_EQ(shown.value("text", ""), text);
    EXPECT_TRUE(shown.contains("displayTitle"));
    EXPECT_FALSE(shown.contains("thumbnailData"));
    EXPECT_FALSE(shown.contains("fullImageData"));
    Date created = Date::parseIso8601(shown.value("createdAt", "")).value_or(Date::fromReferenceSeconds(0));
    EXPECT_LT(std::abs(created.secondsSinceReferenceDate() - Date::systemNow().secondsSinceReferenceDate()), 3600);

    std::vector<std::string> listed = linesOf(ok({"list"}));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].rfind(implicit.substr(0, 8), 0), 0u) << "newest first: " << listed[0];
    EXPECT_NE(listed[1].find("Grüße aus Köln"), std::string::npos) << listed[1];
}

TEST_F(TamarindCli, AddsHtmlBesideTextImagesAndFiles) {
    write(home_.path() / "page.html", "<p><b>bold</b> words</p>");
    std::string rich = add({"--text", "bold words", "--html", (home_.path() / "page.html").string()});
    EXPECT_EQ(ok({"get", rich, "--as", "html"}), "<p><b>bold</b> words</p>");
    EXPECT_EQ(ok({"get", rich}), "bold words");

    Data png = makePng(40, 30);
    write(home_.path() / "picture.png", png);
    std::string image = add({"--image", (home_.path() / "picture.png").string()});
    std::string bytes = ok({"get", image, "--as", "image"});
    EXPECT_EQ(imagePixelSize(dataFromString(bytes)), (PixelSize{40, 30}));
    EXPECT_TRUE(bytes.starts_with("\x89PNG\r\n\x1a\n"));
    Json shown = json({"show", "--json", image});
    EXPECT_EQ(shown.value("kind", ""), "image");
    EXPECT_EQ(shown.value("imageWidth", 0), 40);
    EXPECT_EQ(shown.value("imageHeight", 0), 30);
    EXPECT_FALSE(shown.contains("thumbnailData"));

    write(home_.path() / "picture.bmp", makeBmp(24, 16));
    std::string converted = ok({"get", add({"--image", (home_.path() / "picture.bmp").string()})});
    EXPECT_TRUE(converted.starts_with("\x89PNG\r\n\x1a\n")) << "a BMP is kept as PNG";
    EXPECT_EQ(imagePixelSize(dataFromString(converted)), (PixelSize{24, 16}));

    write(home_.path() / "not-an-image.png", "plain words, not pixels");
    fails(1, {"add", "--image", (home_.path() / "not-an-image.png").string()}, "not-an-image.png");

    std::string file = add({"--file", (home_.path() / "page.html").string()});
    EXPECT_EQ(json({"show", "--json", file}).value("kind", ""), "file");
    EXPECT_EQ(ok({"get", file}), (home_.path() / "page.html").string());
    EXPECT_EQ(total(), 4);
}

// --- ids --------------------------------------------------------------------------------------------

TEST_F(TamarindCli, IDPrefixesResolveOnlyWhenLongEnoughAndUnique) {
    const std::string firstID = "ABCDEF01-1111-4111-8111-111111111111";
    const std::string secondID = "ABCDEF02-2222-4222-8222-222222222222";
    {
        std::filesystem::create_directories(libraryFolder());
        auto container = must(ModelContainer::open(storeFile()));
        for (const auto& [id, text] : {std::pair{firstID, "first"}, std::pair{secondID, "second"}}) {
            Clip clip = Clip::make(Date::systemNow());
            clip.id = *Uuid::parse(id);
            clip.text = text;
            clip.charCount = 5;
            clip.searchText = text;
            clip.contentHash = text;
            must(container->insert(clip));
        }
        must(container->save());
    }
    EXPECT_EQ(ok({"get", "abcdef01"}), "first") << "a prefix in either case";
    EXPECT_EQ(ok({"get", secondID}), "second");

    ProcessResult ambiguous = fails(1, {"show", "ABCDEF"}, firstID);
    EXPECT_NE(ambiguous.err.find(secondID), std::string::npos) << ambiguous.err;
    EXPECT_EQ(ambiguous.out, "");

    fails(2, {"show", "ABCDE"}, "ABCDE");
    exits(1, {"show", "999999"});
    exits(1, {"get", "11111111-1111-4111-8111-111111111111"});

    // Every id is checked before anything changes.
    exits(1, {"delete", "ABCDEF01", "999999"});
    exits(2, {"favorite", "ABCDEF02", "ABCDE"});
    EXPECT_EQ(dump(json({"list", "--json"})), "text:second, text:first");

    ok({"favorite", "ABCDEF02"});
    ok({"delete", "abcdef01"});
    EXPECT_EQ(dump(json({"list", "--json"})), "text:second [F]");
}

// --- what is refused --------------------------------------------------------------------------------

TEST_F(TamarindCli, APipeOverTheSizeLimitIsRefusedNamingTheLimit) {
    ok({"settings", "set", "capture.maximumMegabytes", "1"});
    ProcessResult refused = fails(1, {"add", "-"}, "1 MB", std::string(5 * 1024 * 1024, 'x'));
    EXPECT_NE(refused.err.find("capture.maximumMegabytes"), std::string::npos) << refused.err;
    EXPECT_EQ(total(), 0);

    // Just under the limit, across many reads of the pipe, arrives whole.
    std::string large;
    for (int i = 0; large.size() < 900'000; ++i) large += "line " + std::to_string(i) + " ünïcödé\n";
    EXPECT_EQ(ok({"get", add({"-"}, large)}), large);
}

TEST_F(TamarindCli, SensitiveClipsShowNoContentUnlessRevealed) {
    const std::string key = "AKIAIOSFODNN7EXAMPLE";
    std::string id = add({key});
    add({"an ordinary clip"});

    std::string listed = ok({"list"});
    EXPECT_EQ(listed.find(key), std::string::npos) << listed;
    EXPECT_NE(listed.find(id.substr(0, 8) + "  text"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Sensitive"), std::string::npos) << listed;
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"list", "--json"}, {"search", "AKIA", "--json"}, {"show", id}, {"show", "--json", id}})
        EXPECT_EQ(ok(arguments).find(key), std::string::npos) << arguments[0] << " " << arguments[1];

    Json withheld = json({"show", "--json", id});
    EXPECT_TRUE(withheld.value("isSensitive", false));
    EXPECT_TRUE(withheld.value("redacted", false));
    EXPECT_FALSE(withheld.contains("text"));
    EXPECT_EQ(json({"show", "--json", "--reveal", id}).value("text", ""), key);
    EXPECT_NE(ok({"list", "--reveal"}).find(key), std::string::npos);
}

// --- bad usage --------------------------------------------------------------------------------------

TEST_F(TamarindCli, BadUsageExitsTwoNamingTheArgumentWithNothingOnStdout) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"frobnicate"}, "frobnicate"},
        {{"list", "--kind", "bogus"}, "bogus"},
        {{"list", "--sort", "sideways"}, "sideways"},
        {{"list", "--limit", "many"}, "many"},
        {{"settings", "set", "capture.maximumClipCount", "abc"}, "abc"},
        {{"settings", "set", "privacy.sensitiveHandling", "shred"}, "shred"},
        {{"settings", "set", "capture.maximumMegabytes", "inf"}, "inf"},
        {{"settings", "set", "capture.maximumMegabytes", "nan"}, "nan"},
        {{"settings", "get", "capture.nonsense"}, "capture.nonsense"},
        {{"get", "not-hex!"}, "not-hex!"},
        {{"show"}, "id"},
    };
    for (const auto& [arguments, named] : cases) EXPECT_EQ(fails(2, arguments, named).out, "") << arguments[0];
    EXPECT_EQ(json({"settings", "get", "capture.maximumClipCount"}), 10000) << "a refused set changes nothing";
}

// --- rules ------------------------------------------------------------------------------------------

const std::string kValidRule = R"({
  "id": "5E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B", "name": "Tickets", "isEnabled": true, "matchMode": "all",
  "conditions": [{"id": "6E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B", "field": "textContains", "value": "JIRA-"}],
  "actions": [{"markFavorite": {}}], "stopsOnMatch": false, "sortIndex": 0})";

std::string ruleDump(const Json& rules) {
    std::string out;
    for (const Json& rule : rules)
        out += (out.empty() ? "" : ", ") + rule.at("name").get<std::string>() +
               (rule.at("isEnabled").get<bool>() ? " (on)" : "");
    return out;
}

TEST_F(TamarindCli, RulesAreSeededOnceAndAddTakesOnlyWholeRules) {
    const std::string seeded =
        "Figma \u2192 Assets, Hex colours \u2192 Colors, Code from Xcode or VS Code \u2192 Snippets";
    EXPECT_EQ(ruleDump(json({"rules", "list", "--json"})), seeded);

    fails(2, {"rules", "add", "-"}, "not JSON", "{not json at all");
    Json missing = Json::parse(kValidRule);
    missing.erase("matchMode");
    fails(2, {"rules", "add", "-"}, "matchMode", missing.dump());
    EXPECT_NE(run({"rules", "add", (home_.path() / "no-such-rule.json").string()}).exitCode, 0);
    EXPECT_EQ(ruleDump(json({"rules", "list", "--json"})), seeded);

    EXPECT_EQ(ok({"rules", "add", "-"}, kValidRule), "added 5E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B\n");
    EXPECT_EQ(json({"rules", "show", "5e1f2a", "--json"}).at("conditions").at(0).value("value", ""), "JIRA-");
    EXPECT_EQ(ruleDump(json({"rules", "list", "--json"})), seeded + ", Tickets (on)");
    EXPECT_TRUE(json({"add", "--json", "see JIRA-42"}).contains("id"));
    EXPECT_EQ(dump(json({"list", "--json"})), "text:see JIRA-42 [F]") << "the added rule runs on the next add";

    ok({"rules", "enable", "Figma \u2192 Assets"});
    ok({"rules", "disable", "5E1F2A3B"});
    ok({"rules", "delete", "Hex colours \u2192 Colors"});
    EXPECT_EQ(ruleDump(json({"rules", "list", "--json"})),
              "Figma \u2192 Assets (on), Code from Xcode or VS Code \u2192 Snippets, Tickets");
    exits(1, {"rules", "enable", "No Such Rule"});

    for (const Json& rule : json({"rules", "list", "--json"})) ok({"rules", "delete", rule.at("id")});
    EXPECT_EQ(ok({"rules", "list"}), "no rules\n") << "deleted examples never come back";
}

TEST_F(TamarindCli, ExportedRulesImportIntoAFreshHomeUnchanged) {
    ok({"rules", "add", "-"}, kValidRule);
    ok({"rules", "enable", "Figma \u2192 Assets"});
    std::string exported = ok({"rules", "export"});
    write(home_.path() / "rules.json", exported);

    TemporaryFolder fresh;
    EXPECT_EQ(ok({"rules", "import", (home_.path() / "rules.json").string()}, std::nullopt, &fresh),
              "added 4, replaced 0\n");
    // The fresh home has examples of its own; the imported rules follow them in their order.
    auto withoutSortIndexes = [](Json rules) {
        for (Json& rule : rules) rule.erase("sortIndex");
        return rules;
    };
    Json before = withoutSortIndexes(Json::parse(exported));
    Json after = withoutSortIndexes(json({"rules", "list", "--json"}, std::nullopt, &fresh));
    ASSERT_GE(after.size(), before.size());
    EXPECT_EQ(Json(std::vector<Json>(after.end() - static_cast<long>(before.size()), after.end())), before);

    EXPECT_EQ(ok({"rules", "import", "-"}, exported, &fresh), "added 0, replaced 4\n");
    fails(2, {"rules", "import", "-"}, "id", R"([{"name": "half a rule"}])", &fresh);
}

TEST_F(TamarindCli, RulePreviewTellsHowManyRecentClipsMatch) {
    EXPECT_EQ(ok({"rules", "preview", "Hex colours \u2192 Colors"}), "No clips captured yet.\n");
    add({"#FF5733"});
    add({"plain words"});
    std::string colour = add({"#00AAFF"});
    std::vector<std::string> preview = linesOf(ok({"rules", "preview", "Hex colours \u2192 Colors"}));
    ASSERT_EQ(preview.size(), 3u);
    EXPECT_EQ(preview[0], "2 of 3 recent clips match");
    EXPECT_NE(preview[1].find(colour.substr(0, 8)), std::string::npos) << "newest first: " << preview[1];

    write(home_.path() / "rule.json", kValidRule);
    EXPECT_EQ(linesOf(ok({"rules", "preview", (home_.path() / "rule.json").string()})).at(0),
              "Nothing in recent history matches. That may be correct \u2014 or the rule may need adjusting.");
}

// --- smart collections ------------------------------------------------------------------------------

TEST_F(TamarindCli, SmartCollectionsListOnlyWhatTheirFiltersKeep) {
    write(home_.path() / "old.jsonl", R"({"text": "an old note", "createdAt": "2020-03-01T10:00:00Z"})"
                                      "\n"
                                      R"({"text": "https://old.example.com", "createdAt": "2020-03-01T10:00:00Z"})"
                                      "\n");
    ok({"import", (home_.path() / "old.jsonl").string()});
    add({"https://example.com/new"});
    add({"a new note"});

    ok({"smart", "save", "Links", "--kind", "link"});
    ok({"smart", "save", "This week", "--within-days", "7"});
    EXPECT_EQ(dump(json({"list", "--smart", "Links", "--json"})), "link:example.com, link:old.example.com");
    EXPECT_EQ(dump(json({"list", "--smart", "This week", "--json"})), "text:a new note, link:example.com");
    EXPECT_EQ(dump(json({"list", "--within-days", "7", "--kind", "link", "--json"})), "link:example.com");
    EXPECT_EQ(dump(json({"list", "--smart", "Links", "--search", "old", "--json"})), "link:old.example.com");

    Json saved = json({"smart", "list", "--json"});
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].value("kind", ""), "link");
    EXPECT_FALSE(saved[0].contains("withinDays"));
    EXPECT_EQ(saved[1].value("withinDays", 0), 7);
    exits(1, {"list", "--smart", "Nothing like it"});
    ok({"smart", "delete", "Links"});
    EXPECT_EQ(json({"smart", "list", "--json"}).size(), 1u);
}

// --- the library's files ----------------------------------------------------------------------------

TEST_F(TamarindCli, ACorruptStoreIsNamedAndLeftAsItWas) {
    std::filesystem::create_directories(libraryFolder());
    std::string garbage;
    for (int i = 0; i < 8192; ++i) garbage += static_cast<char>((i * 7919) % 251);
    write(storeFile(), garbage);

    for (const auto& arguments : std::vector<std::vector<std::string>>{{"list"}, {"add", "hello"}, {"stats"}})
        EXPECT_EQ(fails(1, arguments, storeFile().string()).out, "") << arguments[0];
    EXPECT_EQ(contentsOf(storeFile()), garbage);
    EXPECT_EQ(ok({"settings", "get", "capture.maximumClipCount"}), "10000\n") << "settings need no store";
}

// Two bulk imports and a crowd of single adds, all at once, into a library that exists.
TEST_F(TamarindCli, ConcurrentWritersLoseNothing) {
    EXPECT_EQ(total(), 0);
    std::vector<ProcessCommand> commands;
    for (int file = 0; file < 2; ++file) {
        std::string lines;
        for (int i = 0; i < 300; ++i)
            lines += Json{{"text", "import " + std::to_string(file) + "/" + std::to_string(i)}}.dump() + "\n";
        write(home_.path() / ("batch" + std::to_string(file) + ".jsonl"), lines);
        commands.push_back(command({"import", (home_.path() / ("batch" + std::to_string(file) + ".jsonl")).string()}));
    }
    for (int i = 0; i < 20; ++i) commands.push_back(command({"add", "--json", "concurrent add " + std::to_string(i)}));
    std::vector<ProcessResult> results = runProcessesTogether(commands);
    for (std::size_t i = 0; i < results.size(); ++i) {
        checked(results[i]);
        EXPECT_EQ(results[i].exitCode, 0)
            << commands[i].arguments[0] << " " << commands[i].arguments[1] << ": " << results[i].err;
    }
    EXPECT_EQ(results[0].out, "inserted 300, deduplicated 0, rejected 0, unreadable 0\n");

    std::set<std::string> texts;
    for (const Json& clip : json({"list", "--limit", "1000", "--json"})) texts.insert(clip.value("text", ""));
    EXPECT_EQ(texts.size(), 620u);
    EXPECT_TRUE(texts.contains("import 1/299"));
    EXPECT_TRUE(texts.contains("concurrent add 19"));
    EXPECT_EQ(total(), 620);
    EXPECT_EQ(json({"rules", "list", "--json"}).size(), 3u) << "the settings file survived the crowd";
}

// Regression: processes that each found no store yet created it together, and most of them gave
// up with "database is locked".
TEST_F(TamarindCli, ConcurrentFirstUseOpensTheStoreForEveryone) {
    std::vector<ProcessCommand> commands;
    for (int i = 0; i < 12; ++i) commands.push_back(command({"add", "first use " + std::to_string(i)}));
    std::vector<ProcessResult> results = runProcessesTogether(commands);
    for (const ProcessResult& result : results) EXPECT_EQ(checked(result).exitCode, 0) << result.err;
    EXPECT_EQ(total(), 12);
}

// --- export and import ------------------------------------------------------------------------------

TEST_F(TamarindCli, AnExportImportsIntoAFreshHomeWithItsContentAndMarks) {
    write(home_.path() / "picture.png", makePng(32, 20));
    add({"--image", (home_.path() / "picture.png").string()});
    add({"https://example.com/page"});
    std::string favourite = add({"keep this one"});
    add({"#3B5BFD"});
    add({"AKIAIOSFODNN7EXAMPLE"});
    ok({"favorite", favourite});
    ProcessResult exported = run({"export"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.err, "exported 5 clips\n");
    write(home_.path() / "history.jsonl", exported.out);

    TemporaryFolder fresh;
    EXPECT_EQ(ok({"import", (home_.path() / "history.jsonl").string()}, std::nullopt, &fresh),
              "inserted 5, deduplicated 0, rejected 0, unreadable 0\n");
    auto summary = [](const Json& clips) {
        std::vector<std::string> rows;
        for (const Json& clip : clips)
            rows.push_back(
                clip.value("createdAt", "") + " " + clip.value("kind", "") + " " + clip.value("text", "") +
                (clip.value("isFavorite", false) ? " [F]" : "") + (clip.value("isSensitive", false) ? " [S]" : "") +
                " " + std::to_string(clip.value("imageWidth", 0)) + "x" + std::to_string(clip.value("imageHeight", 0)));
        std::sort(rows.begin(), rows.end());  // clips made in the same second have no set order
        return rows;
    };
    Json original = json({"list", "--reveal", "--json"});
    Json moved = json({"list", "--reveal", "--json"}, std::nullopt, &fresh);
    EXPECT_EQ(summary(moved), summary(original));
    auto image =
        std::find_if(moved.begin(), moved.end(), [](const Json& clip) { return clip.value("kind", "") == "image"; });
    ASSERT_NE(image, moved.end());
    EXPECT_EQ(imagePixelSize(dataFromString(ok({"get", image->value("id", "")}, std::nullopt, &fresh))),
              (PixelSize{32, 20}));

    EXPECT_EQ(ok({"import", (home_.path() / "history.jsonl").string()}, std::nullopt, &fresh),
              "inserted 0, deduplicated 5, rejected 0, unreadable 0\n");
}

TEST_F(TamarindCli, AnUnreadableImportLineIsReportedAndTheRestStillImports) {
    std::string lines = R"({"text": "first"})"
                        "\n"
                        "this line is not JSON\n"
                        "\n"
                        R"({"text": "third", "imageData": "***not base64***"})"
                        "\n"
                        R"({"text": "fourth", "sourceAppBundleID": "org.keepassxc.KeePassXC"})"
                        "\n"
                        R"({"text": "fifth", "isFavorite": true})"
                        "\n"
                        // Once counted both inserted and unreadable, and added unpinned.
                        R"({"text": "sixth", "isPinned": "yes"})"
                        "\n";
    ProcessResult result = exits(1, {"import", "-"}, lines);
    EXPECT_EQ(result.out, "inserted 2, deduplicated 0, rejected 1, unreadable 3\n");
    std::vector<std::string> errors = linesOf(result.err);
    ASSERT_EQ(errors.size(), 3u) << result.err;
    EXPECT_EQ(errors[0].rfind("line 2: ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind("line 4: ", 0), 0u) << errors[1];
    EXPECT_EQ(errors[2].rfind("line 7: ", 0), 0u) << errors[2];
    EXPECT_EQ(dump(json({"list", "--json"})), "text:fifth [F], text:first");
}

// An import never moves a clip into the past: a repeated line dated earlier leaves the clip where it
// is, and a line without a date was copied at the import's time (so age retention keeps it).
TEST_F(TamarindCli, ImportedDatesNeverMoveAClipBack) {
    std::string id = add({"kept where it is"});
    std::string before = json({"show", id, "--json"}).value("createdAt", "");
    EXPECT_EQ(ok({"import", "-"}, R"({"text": "kept where it is", "createdAt": "2003-05-01T10:00:00Z"})"
                                  "\n"
                                  R"({"text": "undated"})"
                                  "\n"),
              "inserted 1, deduplicated 1, rejected 0, unreadable 0\n");
    EXPECT_EQ(json({"show", id, "--json"}).value("createdAt", ""), before);
    ok({"settings", "set", "capture.maximumAgeInDays", "30"});
    EXPECT_EQ(ok({"retention"}), "removed 0 clips\n");
    EXPECT_EQ(total(), 2);

    // Run again, as after an interrupted run, an import adds only what is missing: a repeat is
    // found among every clip, not only the recent ones a copy is checked against.
    std::string many;
    for (int line = 0; line < 300; ++line) many += R"({"text": "line )" + std::to_string(line) + "\"}\n";
    EXPECT_EQ(ok({"import", "-"}, many), "inserted 300, deduplicated 0, rejected 0, unreadable 0\n");
    EXPECT_EQ(ok({"import", "-"}, many), "inserted 0, deduplicated 300, rejected 0, unreadable 0\n");
    EXPECT_EQ(total(), 302);
}

// --- wipe and settings ------------------------------------------------------------------------------

TEST_F(TamarindCli, WipeDeletesEverythingOnlyWithYes) {
    add({"one"});
    ok({"pin", add({"two"})});
    EXPECT_EQ(fails(1, {"wipe"}, kDeleteAllConfirmation).out, "");
    EXPECT_EQ(total(), 2);
    EXPECT_EQ(ok({"wipe", "--yes"}), "deleted everything\n");
    EXPECT_EQ(total(), 0);
    EXPECT_EQ(ok({"list"}), "");
}

// Every preferences class that is built answers `settings`, and what is set is what the commands obey.
TEST_F(TamarindCli, SettingsReadTheirDefaultsKeepWhatIsSetAndAreObeyed) {
    Json all = json({"settings", "list", "--json"});
    for (const char* key : {"appearance.theme", "appearance.accent", "appearance.cardDensity",
                            "appearance.showsSourceAppIcons", "appearance.timestampStyle", "general.showsMenuBarIcon",
                            "general.menuBarIconStyle", "general.checksForUpdatesAutomatically",
                            "general.hasCompletedOnboarding", "capture.isPaused", "paste.keystroke"})
        EXPECT_TRUE(all.contains(key)) << key;
    EXPECT_EQ(all.value("capture.maximumClipCount", 0), 10000);
    ok({"settings", "set", "appearance.theme", "dark"});
    ok({"settings", "set", "general.showsMenuBarIcon", "no"});
    EXPECT_EQ(ok({"settings", "get", "appearance.theme"}), "dark\n");
    EXPECT_EQ(ok({"settings", "get", "general.showsMenuBarIcon"}), "false\n");
    exits(2, {"settings", "set", "appearance.theme", "sepia"});

    ok({"settings", "set", "capture.excludedBundleIDs", "com.example.Vault, org.keepassxc.KeePassXC"});
    exits(1, {"add", "--source-app", "com.example.Vault", "secret"});  // the setting is obeyed
    ok({"settings", "set", "capture.maximumClipCount", "2"});
    EXPECT_EQ(json({"settings", "list", "--json"}).value("capture.maximumClipCount", 0), 2);
    for (const char* text : {"a1", "b2", "c3", "d4"}) add({text});
    EXPECT_EQ(ok({"retention"}), "removed 2 clips\n");
    EXPECT_EQ(dump(json({"list", "--json"})), "text:d4, text:c3");
    ok({"settings", "reset", "capture.maximumClipCount"});
    EXPECT_EQ(ok({"settings", "get", "capture.maximumClipCount"}), "10000\n");
    exits(2, {"settings", "reset", "capture.bogus"});

    Json created = json({"collections", "create", "Work", "--json"});
    EXPECT_EQ(created.value("name", ""), "Work");
    EXPECT_EQ(json({"collections", "--json"})[0].value("id", ""), created.value("id", "?"));

    // A change that could not be written is a failure, said once; a read stays a success.
    TemporaryFolder unwritable;
    std::ofstream(unwritable.path() / "config") << "a file where the settings folder goes";
    fails(1, {"settings", "set", "appearance.theme", "dark"}, "tamarind: could not save the settings: ", std::nullopt,
          &unwritable);
    fails(1, {"shortcuts", "set", "quickNote", "Super+Ctrl+M"}, "could not save the settings", std::nullopt,
          &unwritable);
    EXPECT_EQ(ok({"settings", "get", "appearance.theme"}, std::nullopt, &unwritable), "system\n");
}

// Without a display the app says what it needs in one line, instead of Qt's abort.
TEST_F(TamarindCli, TheAppWithoutADisplaySaysWhatItNeeds) {
    ProcessCommand app = command({});
    app.environment["DISPLAY"] = "";
    ProcessResult result = checked(runProcess(app));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(linesOf(result.err).size(), 1u) << result.err;
    EXPECT_NE(result.err.find("needs an X11 or Xwayland session"), std::string::npos) << result.err;
}

// Hotkeys changed without the app: the stored form the app reads at its next start.
TEST_F(TamarindCli, ShortcutsAreListedChangedAndKeptInTheirStoredForm) {
    auto keysOf = [&](const std::string& name) -> std::string {
        for (const Json& row : json({"shortcuts", "list", "--json"}))
            if (row.value("name", "") == name) return row["keys"].is_null() ? "none" : row.value("keys", "");
        return "absent";
    };
    EXPECT_EQ(keysOf("pasteSlot9"), "Super+Ctrl+0") << "the slots' defaults, before the app first gave them";
    EXPECT_EQ(keysOf("sequentialPaste"), "Super+Ctrl+Down");

    ok({"shortcuts", "set", "pasteSlot0", "super+alt+1"});
    EXPECT_EQ(keysOf("pasteSlot0"), "Super+Alt+1");
    EXPECT_EQ(keysOf("pasteSlot1"), "Super+Ctrl+2") << "the other slots keep their defaults";
    std::string plist = contentsOf(home_.path() / "config/tamarind/defaults.plist");
    EXPECT_NE(plist.find(R"(<string>{"carbonKeyCode":18,"carbonModifiers":2304}</string>)"), std::string::npos)
        << plist;
    EXPECT_NE(plist.find("<key>shortcuts.slotDefaultsInstalled</key>"), std::string::npos);

    ok({"shortcuts", "clear", "quickPaste"});
    EXPECT_EQ(keysOf("quickPaste"), "none");
    ok({"shortcuts", "reset", "quickPaste"});
    EXPECT_EQ(keysOf("quickPaste"), "Super+Ctrl+V");

    // A clip's own hotkey: listed under its title, gone again when cleared.
    std::string id = add({"my signature"});
    ok({"shortcuts", "set", id.substr(0, 8), "Ctrl+Alt+S"});
    EXPECT_EQ(keysOf("clip." + id), "Ctrl+Alt+S");
    EXPECT_NE(ok({"shortcuts"}).find("my signature"), std::string::npos);
    ok({"shortcuts", "clear", "clip." + id});
    EXPECT_EQ(keysOf("clip." + id), "absent");

    fails(2, {"shortcuts", "set", "pasteSlot0", "Hyper+1"}, "not a key combination");
    exits(2, {"shortcuts", "clear", "noSuchShortcut"});
    exits(2, {"paste-slot", "11"});
    fails(1, {"paste-next"}, "running app");
}

}  // namespace
}  // namespace tamarind
