// Reads every language file twice, with the program's reader and with a plain line parser
// of the file format, so a text that Qt's INI reader would split or cut shows up.
#include "foundation/LanguageData.h"
#include "foundation/LanguageTable.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// One section of a language file. The map finds a text by its key but sorts the keys and holds
// each once, so the list beside it keeps the order and any repetition.
struct Group
{
    QString name;
    QMap<QString, QString> values;
    QStringList keys; // in file order
};

// The file format: BOM, CR LF, empty first line, "[group]" lines, "key<TAB>=<TAB>text".
bool parsePlain(const QByteArray &raw, QVector<Group> &groups, QString &error)
{
    if (!raw.startsWith("\xEF\xBB\xBF")) {
        error = "no byte-order mark";
        return false;
    }
    // The three bytes of the mark are removed before decoding, so the check for an empty first
    // line sees the real start of the text.
    const QString text = QString::fromUtf8(raw.mid(3));
    // The pattern finds a line feed that follows anything but a carriage return. It needs a
    // character in front, so a line feed at the very start is tested separately.
    if (text.contains(QRegularExpression("[^\r]\n")) || text.startsWith('\n')) {
        error = "a line does not end with CR LF";
        return false;
    }
    const QStringList lines = text.split("\r\n");
    if (lines.isEmpty() || !lines.first().isEmpty()) {
        error = "first line is not empty";
        return false;
    }
    for (int i = 1; i < lines.size(); ++i) {
        const QString line = lines[i];
        if (line.trimmed().isEmpty())
            continue;
        if (line.startsWith('[')) {
            // For "[Language]" the bracket is at 9, so the name is the 8 characters from position
            // 1.
            const int end = line.indexOf(']');
            groups.append({line.mid(1, end - 1), {}, {}});
            continue;
        }
        // The first separator ends the key, so the same three characters may occur again inside
        // the text.
        const int eq = line.indexOf("\t=\t");
        // A text before the first group line is an error too, because there would be no group to
        // add it to below.
        if (eq < 0 || groups.isEmpty()) {
            error = "bad line: " + line;
            return false;
        }
        const QString key = line.left(eq).trimmed();
        // Skips the tab, the equals sign and the second tab.
        QString value = line.mid(eq + 3);
        // Every text is quoted: unquoted, Qt's reader splits it at a comma and cuts it at a
        // semicolon.
        if (value.size() < 2 || !value.startsWith('"') || !value.endsWith('"')) {
            error = "text not in double quotes: " + key;
            return false;
        }
        // Takes off both quotes. The length test above is needed because a single quote character
        // both starts and ends with a quote.
        value = value.mid(1, value.size() - 2);
        groups.last().values[key] = value;
        // A repeated key overwrites its text in the map but is added here again, so the comparison
        // of key lists notices it.
        groups.last().keys.append(key);
    }
    return true;
}

// Builds numbered keys from 1 on: "CW" and 5 give CW1 to CW5.
QStringList keysOf(const char *prefix, int count)
{
    QStringList keys;
    for (int i = 1; i <= count; ++i)
        keys << QString("%1%2").arg(prefix).arg(i);
    return keys;
}

} // namespace

TEST(LanguageFiles, EveryLanguageHoldsAllTextsInBothReaders)
{
    // Order matters: the position in this list also selects the key list and, for the first four
    // groups, the accessor.
    const QStringList groupOrder = {"TRAY ICON MENU", "CONFIGURATION", "CALIBRATION WINDOW",
                                    "MESSAGEBOX",     "AutoUpdate",    "ConnectionCheck"};
    QStringList updateKeys;
    for (int key = 2100; key <= 2106; ++key)
        updateKeys << QString::number(key);
    const QStringList keyLists[6] = {keysOf("T", 11), keysOf("C", 38), keysOf("CW", 5),
                                     keysOf("M", 21), updateKeys,      keysOf("CC", 2)};
    for (int index = 0; index < LanguageTable::kCount; ++index) {
        // The table's code for the row is also the end of the resource name.
        const QString code = LanguageTable::row(index).code;
        QFile file(":/Language/l_" + code);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << code.toStdString();
        QVector<Group> groups;
        QString error;
        ASSERT_TRUE(parsePlain(file.readAll(), groups, error))
            << code.toStdString() << ": " << error.toStdString();
        // Has to stop the test on a mismatch, because the loops below index the groups by
        // position.
        ASSERT_EQ(groups.size(), groupOrder.size()) << code.toStdString();
        for (int g = 0; g < groupOrder.size(); ++g)
            EXPECT_EQ(groups[g].name, groupOrder[g]) << code.toStdString();

        LanguageData data;
        data.loadLanguageData(index + 1);
        // If another row had been loaded, all text comparisons below would be made against the
        // wrong language.
        ASSERT_EQ(data.getLanguageIndex(), index);
        // Comparing whole lists finds a missing, additional, repeated or misplaced key in one
        // step.
        for (int g = 0; g < groupOrder.size(); ++g)
            EXPECT_EQ(groups[g].keys, keyLists[g]) << code.toStdString() << " group " << g;
        // Only the first four groups are compared text by text; the last two are checked by their
        // keys.
        for (int g = 0; g < 4; ++g) {
            for (int i = 0; i < keyLists[g].size(); ++i) {
                const QString plain = groups[g].values.value(keyLists[g][i]);
                // The accessor index is one below the number in the key: index 0 of the tray texts
                // is T1.
                const QString read = g == 0   ? data.getTrayText(i)
                                     : g == 1 ? data.getConfigText(i)
                                     : g == 2 ? data.getCalibText(i)
                                              : data.getMessageText(i);
                // Needed beside the comparison, because two empty texts would agree.
                EXPECT_FALSE(plain.isEmpty()) << code.toStdString() << " " << keyLists[g][i].toStdString();
                EXPECT_EQ(read, plain) << code.toStdString() << " " << keyLists[g][i].toStdString();
            }
        }
    }
}

TEST(LanguageFiles, MenuAndDialogTextsAgree)
{
    // A dialog text that names a menu entry or a choice uses the same words in every language.
    struct Case
    {
        // The letters choose the table in the lambda below: T tray, C configuration, W calibration
        // window, and M message.
        char part;
        int partIndex;
        char whole;
        int wholeIndex;
    };
    const Case cases[] = {
        {'C', 15, 'T', 2}, // "Auto" in "Auto Calibration"
        {'C', 14, 'T', 3}, // "Manual" in "Manual Calibration"
        {'T', 1, 'M', 8},  // the alignment view the hint tells to click
        {'T', 3, 'M', 11}, // "Manual Calibration" explained
        {'T', 2, 'M', 12}, // "Auto Calibration" explained
        {'C', 26, 'W', 0}, // the calibration window's title
    };
    LanguageData data;
    // Holds the data by reference, so each call reads the language loaded last.
    const auto text = [&data](char table, int i) {
        return table == 'T'   ? data.getTrayText(i)
               : table == 'C' ? data.getConfigText(i)
               : table == 'W' ? data.getCalibText(i)
                              : data.getMessageText(i);
    };
    for (int index = 0; index < LanguageTable::kCount; ++index) {
        data.loadLanguageData(index + 1);
        for (const Case &c : cases) {
            const QString part = text(c.part, c.partIndex);
            const QString whole = text(c.whole, c.wholeIndex);
            // Letter case is ignored, since a menu word may be written differently inside a
            // sentence.
            EXPECT_TRUE(whole.contains(part, Qt::CaseInsensitive))
                << LanguageTable::row(index).code << ": \"" << part.toStdString() << "\" not in \""
                << whole.toStdString() << "\"";
        }
    }
}

TEST(LanguageFiles, IndexFileHoldsTheOwnNames)
{
    // Listed in row order, so position i belongs to key L(i+1) and to language id i+1.
    const char *names[23] = {"العربية",   "Български", "简体中文", "繁體中文", "Čeština", "Dansk",
                             "English",   "فارسی",     "Suomi",    "Français", "Deutsch", "Indonesia",
                             "Italiano",  "日本語",    "한국어",   "Lietuvos", "Norsk",   "Polski",
                             "Português", "Română",    "Pусский",  "Español",  "Svenska"};
    QFile file(":/Language/l_Idx");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QVector<Group> groups;
    QString error;
    ASSERT_TRUE(parsePlain(file.readAll(), groups, error)) << error.toStdString();
    // Stops here unless there is exactly one group, because the checks below read group 0.
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].name, "Language");
    LanguageData data;
    data.loadLanguageData(7);
    for (int i = 0; i < 23; ++i) {
        EXPECT_EQ(groups[0].values.value(QString("L%1").arg(i + 1)), QString::fromUtf8(names[i]));
        EXPECT_EQ(data.getLanguageName(i), QString::fromUtf8(names[i]));
    }
}

TEST(LanguageFiles, EnglishTextsAreExact)
{
    LanguageData data;
    data.loadLanguageData(7);
    // In key order: entry 0 is T1 and entry 10 is T11.
    const char *tray[11] = {"Configuration",
                            "Alignment View",
                            "Auto Calibration",
                            "Manual Calibration",
                            "Pen Mode",
                            "Finger Touch Mode",
                            "Run Velmora-Pen",
                            "Virtual Keyboard",
                            "About Plenvar",
                            "Exit",
                            "Close"};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(data.getTrayText(i), tray[i]);
    // Samples from the other tables, including the last configuration text at 37 and the last
    // message at 20. They are compared letter for letter, so a change of wording in the language
    // file has to be repeated here.
    EXPECT_EQ(data.getConfigText(0), "Plenvar Configuration");
    EXPECT_EQ(data.getConfigText(20), "Short Throw Model");
    EXPECT_EQ(data.getConfigText(37), "Eraser All");
    EXPECT_EQ(data.getCalibText(1), "Click the center of calibration mark with Plenvar pen until when next "
                                    "calibration mark appears.");
    EXPECT_EQ(data.getMessageText(3), "Resolution has been changed. Run the calibaration.");
    EXPECT_EQ(data.getMessageText(8),
              QString::fromUtf8("※ Click 'Alignment view' then Alignment view will be displayed."));
    EXPECT_EQ(data.getMessageText(20), "This function will be activated after restarting.");
}
