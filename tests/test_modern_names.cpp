// Names and texts of modern drawings in their release-12 forms: the
// character rules, the special blocks and stars, short unique forms for long
// and colliding names with every later reference mapped alike, and texts
// turned into the DWG's code page with \U+XXXX escapes for what it lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "converter.h"
#include "modern_dxf.h"

namespace {

std::string nameForm(ModernNameKind kind, const std::string& name, std::size_t size = groupTextSize) {
    std::vector<char> buf(std::max<std::size_t>(size, name.size() + 1), '\0');
    std::copy(name.begin(), name.end(), buf.begin());
    normalizeModernName(kind, buf.data(), size);
    return buf.data();
}

std::string textForm(const std::string& text, std::size_t size = groupTextSize) {
    std::vector<char> buf(std::max<std::size_t>(size, text.size() + 1) + 8, '#');
    std::copy(text.begin(), text.end(), buf.begin());
    buf[text.size()] = '\0';
    convertModernText(buf.data(), size);
    for (std::size_t i = std::max(size, text.size() + 1); i < buf.size(); ++i)
        EXPECT_EQ(buf[i], '#') << "written past the buffer at " << i;
    return buf.data();
}

class ModernNames : public ::testing::Test {
protected:
    void SetUp() override {
        setModernTextEncoding("AC1015", "ANSI_1252");
        resetModernNames();
    }
};

struct NameCase {
    ModernNameKind kind;
    const char* name;
    const char* form;
};

TEST_F(ModernNames, CharacterRules) {
    const NameCase cases[] = {
        {ModernNameKind::layer, "0", "0"},
        {ModernNameKind::layer, "Wall 1", "WALL_1"},
        {ModernNameKind::layer, "a-b_c$d", "A-B_C$D"},
        {ModernNameKind::layer, "Doors.Windows (new)", "DOORS_WINDOWS__NEW_"},
        {ModernNameKind::layer, "*Hidden", "HIDDEN"},
        {ModernNameKind::ltype, "ByLayer", "BYLAYER"},
        {ModernNameKind::ltype, "ByBlock", "BYBLOCK"},
        {ModernNameKind::ltype, "Continuous", "CONTINUOUS"},
        {ModernNameKind::style, "Standard", "STANDARD"},
        {ModernNameKind::block, "*Model_Space", "$MODEL_SPACE"},
        {ModernNameKind::block, "*PAPER_SPACE", "$PAPER_SPACE"},
        {ModernNameKind::block, "*U12", "*U12"},
        {ModernNameKind::block, "*D3", "*D3"},
        {ModernNameKind::vport, "*Active", "*ACTIVE"},
        {ModernNameKind::appid, "AcadAnnotative", "ACADANNOTATIVE"},
        {ModernNameKind::dimstyle, "ISO-25", "ISO-25"},
        {ModernNameKind::ucs, "my ucs", "MY_UCS"},
        {ModernNameKind::view, "Front\tView", "FRONT_VIEW"},
        // One '_' for a character of the file's code page beyond ASCII and
        // for an escape.
        {ModernNameKind::layer, "Mauer\xE4", "MAUER_"},
        {ModernNameKind::layer, "X\\U+4E2DY", "X_Y"},
        {ModernNameKind::layer, "", ""},
    };
    for (const NameCase& c : cases) EXPECT_EQ(nameForm(c.kind, c.name), c.form) << c.name;
}

TEST_F(ModernNames, UTF8CharactersAreOneUnderscoreEach) {
    setModernTextEncoding("AC1032", nullptr);
    resetModernNames();
    EXPECT_EQ(nameForm(ModernNameKind::layer, "W\xC3\xA4nde \xE4\xB8\xAD"), "W_NDE__");
    // A byte that starts no sequence is one character of its own.
    EXPECT_EQ(nameForm(ModernNameKind::layer, "A\xE4Z"), "A_Z");
}

TEST_F(ModernNames, NamesDifferingInCaseAreOneName) {
    EXPECT_EQ(nameForm(ModernNameKind::layer, "Wall"), "WALL");
    EXPECT_EQ(nameForm(ModernNameKind::layer, "WALL"), "WALL");
    EXPECT_EQ(nameForm(ModernNameKind::layer, "wall"), "WALL");
}

TEST_F(ModernNames, CollisionsGetShortUniqueFormsAndKeepThem) {
    EXPECT_EQ(nameForm(ModernNameKind::layer, "Wall 1"), "WALL_1");
    const std::string second = nameForm(ModernNameKind::layer, "Wall.1");
    const std::string third = nameForm(ModernNameKind::layer, "WALL_1");
    EXPECT_NE(second, "WALL_1");
    EXPECT_NE(third, "WALL_1");
    EXPECT_NE(second, third);
    EXPECT_EQ(second, "WALL_1$1");
    // Every later reference, in any case, gets the form its name was given.
    EXPECT_EQ(nameForm(ModernNameKind::layer, "wall.1"), second);
    EXPECT_EQ(nameForm(ModernNameKind::layer, "wall_1"), third);
    EXPECT_EQ(nameForm(ModernNameKind::layer, "wall 1"), "WALL_1");
    // A later name that happens to spell a short form already given gets a
    // form of its own.
    const std::string fourth = nameForm(ModernNameKind::layer, second);
    EXPECT_NE(fourth, second);
    EXPECT_NE(fourth, third);
}

TEST_F(ModernNames, LongNamesAreCutToUniqueForms) {
    const std::string a = "Architectural Walls Exterior Level 01";
    const std::string b = "Architectural Walls Exterior Level 02";
    const std::string fa = nameForm(ModernNameKind::layer, a);
    const std::string fb = nameForm(ModernNameKind::layer, b);
    EXPECT_LE(fa.size(), modernNameLimit);
    EXPECT_LE(fb.size(), modernNameLimit);
    EXPECT_NE(fa, fb);
    EXPECT_EQ(fa.rfind("ARCHITECTURAL_WALLS_EXTERIOR", 0), 0u) << fa;
    EXPECT_EQ(nameForm(ModernNameKind::layer, "architectural walls exterior level 01"), fa);
    // Exactly 31 characters stay as they are.
    const std::string max(31, 'Q');
    EXPECT_EQ(nameForm(ModernNameKind::layer, max), max);
}

TEST_F(ModernNames, KindsAreSeparateNameSpaces) {
    EXPECT_EQ(nameForm(ModernNameKind::layer, "Door"), "DOOR");
    EXPECT_EQ(nameForm(ModernNameKind::block, "Door"), "DOOR");
    EXPECT_EQ(nameForm(ModernNameKind::style, "Door"), "DOOR");
}

TEST_F(ModernNames, ResetForgetsTheDrawingBefore) {
    nameForm(ModernNameKind::layer, "Wall 1");
    EXPECT_EQ(nameForm(ModernNameKind::layer, "Wall.1"), "WALL_1$1");
    resetModernNames();
    EXPECT_EQ(nameForm(ModernNameKind::layer, "Wall.1"), "WALL_1");
}

TEST_F(ModernNames, FormStaysWithinTheBuffer) {
    EXPECT_EQ(nameForm(ModernNameKind::layer, "abcdef", 4), "ABC");
}

TEST_F(ModernNames, ManyNamesOneMapping) {
    // 20,000 names that all collide after the rules: every one a distinct form.
    std::vector<std::string> forms;
    for (int i = 0; i < 20000; ++i) {
        std::string name(1, 'L');
        name.append(static_cast<std::size_t>(i % 7 + 1), '.');
        name.append(std::to_string(i / 7));
        name.append(static_cast<std::size_t>(i % 7), ' ');
        forms.push_back(nameForm(ModernNameKind::layer, name));
    }
    std::sort(forms.begin(), forms.end());
    EXPECT_EQ(std::adjacent_find(forms.begin(), forms.end()), forms.end());
    for (const std::string& f : forms) EXPECT_LE(f.size(), modernNameLimit);
}

TEST_F(ModernNames, ManyNamesKeepTheirFormsAtEveryLaterReference) {
    // Names of their own form, names that need one and long ones, mixed
    // through many growths of the tables: a second reference, in the other
    // case, gets the form of the first, and no two names share a form.
    auto nameOf = [](int i) {
        std::string name(1, 'n');
        name.append(std::to_string(i));
        if (i % 3 == 1) name.append(1, '.');                            // needs a form
        if (i % 3 == 2) name.append(40, static_cast<char>('a' + i % 26));  // too long
        return name;
    };
    std::vector<std::string> forms;
    for (int i = 0; i < 20000; ++i) forms.push_back(nameForm(ModernNameKind::block, nameOf(i)));
    for (int i = 0; i < 20000; ++i) {
        std::string upper = nameOf(i);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_EQ(nameForm(ModernNameKind::block, upper), forms[static_cast<size_t>(i)]) << upper;
        if (i % 3 == 0) {
            ASSERT_EQ(forms[static_cast<size_t>(i)], upper);
        }
    }
    std::sort(forms.begin(), forms.end());
    EXPECT_EQ(std::adjacent_find(forms.begin(), forms.end()), forms.end());
    for (const std::string& f : forms) EXPECT_LE(f.size(), modernNameLimit);
}

std::string cachedForm(ModernNameKind kind, const std::string& name) {
    std::vector<char> buf(groupTextSize, '\0');
    std::copy(name.begin(), name.end(), buf.begin());
    modernNameForm(kind, buf.data());
    return buf.data();
}

TEST_F(ModernNames, CachedFormsAreTheNameSpacesOwn) {
    startModernFilter(1);
    // More names than the cache takes (12,288), of every length around its
    // limits, case variants and colliding long names, met again and again
    // in changing order and in two kinds: each answer is the one the name
    // spaces give.
    std::vector<std::string> names;
    for (int i = 0; i < 16000; ++i) {
        std::string name = (i % 3 == 0 ? "Layer " : i % 3 == 1 ? "LAYER_" : "layer_") + std::to_string(i / 3);
        name.append(static_cast<std::size_t>(i % 70), i % 2 ? 'x' : '.');
        names.push_back(name);
    }
    names.push_back("");
    for (int round = 0; round < 4; ++round)
        for (std::size_t k = 0; k < names.size(); ++k) {
            const std::string& name = names[(k * (2 * round + 1)) % names.size()];
            const ModernNameKind kind = k % 2 ? ModernNameKind::layer : ModernNameKind::block;
            const std::string cached = cachedForm(kind, name);
            EXPECT_EQ(cached, nameForm(kind, name)) << name;
            EXPECT_LE(cached.size(), modernNameLimit);
        }
}

TEST_F(ModernNames, NamesMetAgainInTheirOrderKeepTheirForms) {
    // The names of a drawing's blocks come in the same order in every pass.
    // Far more than the recent forms hold, so that the cache behind them
    // answers. Each name is met as a block and as a layer, whose forms
    // differ ("*D7" and "D7"): the entry met behind the one found last may
    // hold the same bytes in the other kind. Names one byte apart follow
    // each other.
    startModernFilter(1);
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        names.push_back("*D" + std::to_string(i));
        if (i % 5 == 0) names.push_back("*D" + std::to_string(i) + "x");
    }
    for (const std::string& name : names) {
        EXPECT_EQ(cachedForm(ModernNameKind::block, name), nameForm(ModernNameKind::block, name)) << name;
        EXPECT_EQ(cachedForm(ModernNameKind::layer, name), nameForm(ModernNameKind::layer, name)) << name;
    }
    for (const ModernNameKind kind : {ModernNameKind::layer, ModernNameKind::block, ModernNameKind::layer})
        for (const std::string& name : names) {
            const std::string form = nameForm(kind, name);
            ASSERT_EQ(cachedForm(kind, name), form) << name;
            ASSERT_EQ(form[0] == '*', kind == ModernNameKind::block) << name;
        }
    // Blocks alone, met again in their order, and once every name skipped.
    startModernFilter(1);
    for (const std::string& name : names) cachedForm(ModernNameKind::block, name);
    for (int round = 0; round < 2; ++round)
        for (std::size_t k = 0; k < names.size(); k += round + 1)
            ASSERT_EQ(cachedForm(ModernNameKind::block, names[k]), nameForm(ModernNameKind::block, names[k]));
    // Each name first met behind a longer one that begins with it: met
    // again alone, the entry behind the one found last is that longer name.
    startModernFilter(1);
    for (int i = 0; i < 3000; ++i) {
        cachedForm(ModernNameKind::block, "*E" + std::to_string(i) + "x");
        cachedForm(ModernNameKind::block, "*E" + std::to_string(i));
    }
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "*E" + std::to_string(i);
        ASSERT_EQ(cachedForm(ModernNameKind::block, name), name);
    }
}

TEST_F(ModernNames, NewDrawingEmptiesTheCachedForms) {
    // Long names, and short ones (kept apart in front of the cache) that
    // need a form, of one plain form.
    const std::pair<std::string, std::string> pairs[] = {
        {"A layer name far longer than the limit, one", "A layer name far longer than the limit, two"},
        {"Door.1", "Door,1"}};
    for (const auto& [first, second] : pairs) {
        // With room in the cache, and with the cache full of other names first.
        for (int others : {0, 13000}) {
            startModernFilter(1);
            for (int i = 0; i < others; ++i) cachedForm(ModernNameKind::layer, "Other " + std::to_string(i));
            const std::string firstForm = cachedForm(ModernNameKind::layer, first);
            const std::string secondForm = cachedForm(ModernNameKind::layer, second);
            EXPECT_NE(firstForm, secondForm);
            EXPECT_EQ(cachedForm(ModernNameKind::layer, second), secondForm);
            EXPECT_EQ(cachedForm(ModernNameKind::layer, first), firstForm);
            EXPECT_EQ(cachedForm(ModernNameKind::layer, first), firstForm);
            // The next drawing meets them in the other order: the forms swap.
            startModernFilter(1);
            EXPECT_EQ(cachedForm(ModernNameKind::layer, second), firstForm) << first << " " << others;
            EXPECT_EQ(cachedForm(ModernNameKind::layer, second), firstForm) << first << " " << others;
            EXPECT_EQ(cachedForm(ModernNameKind::layer, first), secondForm) << first << " " << others;
        }
    }
}

struct TextCase {
    const char* acadver;
    const char* codepage;
    const char* text;
    const char* form;
};

TEST(ModernTexts, CodePagesAndEscapes) {
    const TextCase cases[] = {
        // UTF-8 drawings: into ANSI_1252, escapes for what it lacks.
        {"AC1021", nullptr, "plain text", "plain text"},
        {"AC1024", nullptr, "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xE9 \x80"},
        {"AC1032", nullptr, "\xE4\xB8\xAD\xE6\x96\x87", "\\U+4E2D\\U+6587"},
        {"AC1027", nullptr, "\\U+00E9t\\U+00E9", "\xE9t\xE9"},
        {"AC1027", nullptr, "smile \xF0\x9F\x98\x80", "smile \\U+D83D\\U+DE00"},
        {"AC1027", "ANSI_1251", "\xD0\x96", "\\U+0416"},  // the code page of a UTF-8 file is ANSI_1252
        // Before AC1021: the bytes are already in the drawing's code page.
        {"AC1015", "ANSI_1252", "Caf\xE9", "Caf\xE9"},
        {"AC1015", nullptr, "\\U+00B0 and \\U+2205", "\xB0 and \\U+2205"},
        {"AC1018", "ANSI_1251", "\\U+0416\xC6", "\xC6\xC6"},
        {"AC1018", "ansi_1253", "\\U+03A9", "\xD9"},
        {"AC1015", "ANSI_932", "\\U+3042", "\x82\xA0"},
        {"AC1015", "DOS437", "\\U+00E9", "\x82"},
        // MTEXT codes and lone backslashes stay as they are.
        {"AC1032", nullptr, "a\\Pb\\U+00", "a\\Pb\\U+00"},
        {"AC1032", nullptr, "\\U+0000", "\\U+0000"},
    };
    for (const TextCase& c : cases) {
        setModernTextEncoding(c.acadver, c.codepage);
        EXPECT_EQ(textForm(c.text), c.form) << c.acadver << " " << (c.codepage ? c.codepage : "-") << " " << c.text;
    }
}

TEST(ModernTexts, EncodingByVersion) {
    for (const char* v : {"AC1012", "AC1014", "AC1015", "AC1018"}) {
        setModernTextEncoding(v, nullptr);
        EXPECT_FALSE(modernTextIsUTF8()) << v;
    }
    for (const char* v : {"AC1021", "AC1024", "AC1027", "AC1032"}) {
        setModernTextEncoding(v, "ANSI_1252");
        EXPECT_TRUE(modernTextIsUTF8()) << v;
    }
}

TEST(ModernTexts, GrowthIsCutAtACharacter) {
    setModernTextEncoding("AC1032", nullptr);
    // Each CJK character (3 bytes) becomes a 7-character escape; a buffer of
    // 16 bytes holds two escapes and nothing of the third.
    EXPECT_EQ(textForm("\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD", 16), "\\U+4E2D\\U+4E2D");
    // A full 255-character text of escapes stays within the value buffer.
    std::string big;
    while (big.size() + 3 < groupTextSize) big += "\xE4\xB8\xAD";
    const std::string form = textForm(big);
    EXPECT_LT(form.size(), static_cast<std::size_t>(groupTextSize));
    EXPECT_EQ(form.size() % 7, 0u);
}

TEST(ModernTexts, UnknownCodePageIsAnsi1252) {
    setModernTextEncoding("AC1015", "NOSUCHPAGE");
    EXPECT_EQ(textForm("\\U+00E9"), "\xE9");
}

}  // namespace
