// The data dictionary window over real queries of a SQLite file: aliases of datasets and fields, band
// data sources, variables' values picked from the lists, and what OK leaves in the report.
#include "report/designer/TfrDictForm.h"

#include "db/Database.h"
#include "db/Query.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Dataset.h"
#include "report/engine/Report.h"
#include "report/engine/Session.h"
#include "support/TempFolder.h"

#include "support/QtApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>

namespace vantaro {
namespace {

// Drives the data dictionary dialog against a SQLite database with two tables. It checks what the
// alias, band source and variable pages leave in a report's dictionary on accept, and how that
// lasts through a save and load. The fixture opens two queries and registers them with two report
// data sources in a scoped session, in a set order, so the dialog's lists are built from those
// components. Each test creates a TfrDictForm over report_, acts on its pages, then reads
// AliasList, BandSourceList or VarList back. Listed sets a design context for the length of one
// dictionary call only, and the last test covers the text form of categories and variables.
void EnsureApp() { test::QtApp<QApplication>(); }

QString Q(const char* s) { return QString::fromUtf8(s); }

// Gathers item texts in list order, so a whole list can be compared at once or printed in a
// failure message.
QStringList Texts(const QListWidget* list)
{
    QStringList r;
    for (int i = 0; i < list->count(); ++i) r << list->item(i)->text();
    return r;
}

// Returns the first top-level item whose column 0 equals the text, or nullptr; callers that
// dereference the result at once assume the row exists.
QTreeWidgetItem* Row(const QTreeWidget* tree, const char* first)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == Q(first)) return tree->topLevelItem(i);
    return nullptr;
}

// The ASSERT needs exactly one exact match; in a void helper a failed ASSERT only returns from
// Pick, so the calling test goes on without a selection.
void Pick(QListWidget* list, const char* text)
{
    auto found = list->findItems(Q(text), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text << " in " << Texts(list).join(",").toStdString();
    list->setCurrentItem(found.first());
}

// Two queries (patients with three fields, a second one with one) and two report data sources.
class DictWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        // Creates an empty hospital.db in the test's temporary folder before the database is
        // configured.
        std::ofstream((dir_ / "hospital.db").string());
        db_.AliasName = "OVRA";
        db_.DatabaseName = "his";
        // The ini file also lives in the per-test folder, so it goes away with folder_.
        db_.IniFileName = (dir_ / "vantaro.ini").string();
        // Both tables stay empty; the queries only need their columns, three for p and one for q.
        db_.ExecSQL("create table p(id integer, name text, amount integer); create table q(x integer)");
        patients_ = std::make_unique<TQuery>(&db_);
        patients_->Name = "Query1";
        patients_->SQL().SetText("select id, name, amount from p");
        // Each query is opened before it is registered, and the alias page later lists Query1's
        // three columns as the chosen dataset's fields.
        patients_->Open();
        other_ = std::make_unique<TQuery>(&db_);
        other_->Name = "Query2";
        other_->SQL().SetText("select x from q");
        other_->Open();
        source_.Name = "frDBDataSet1";
        // frDBDataSet1 wraps Query1, which makes it a band data source over the patients query.
        source_.SetDataSet(patients_.get());
        user_.Name = "frUserDataset1";
        // Registration order matches the order the pages list them in: Query1, Query2, then
        // frDBDataSet1, frUserDataset1.
        session_.Components.Add(patients_.get());
        session_.Components.Add(other_.get());
        session_.Components.Add(&source_);
        session_.Components.Add(&user_);
    }
    // The dictionary's lists for the designer, as the field window and band dialogs ask for them.
    template <class F>
    auto Listed(TfrReport& r, F f)
    {
        // The context is built from frComponents() and lives only for this call.
        TfrDesignContext context(frComponents());
        r.Dictionary.Context = &context;
        auto out = f(r.Dictionary);
        // Cleared before return so the dictionary holds no pointer to the local context once it is
        // destroyed.
        r.Dictionary.Context = nullptr;
        return out;
    }
    void Snap(QWidget& w, const char* name)
    {
        // Snapshots are written only when VANTARO_SNAPSHOTS names a folder; otherwise nothing is
        // saved.
        const QString dir = qEnvironmentVariable("VANTARO_SNAPSHOTS");
        if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
    }

    // The components of one test: gone with it, whatever it left set.
    TfrScopedSession session_;
    const test::TempFolder folder_{"vantaro-dict-window"};
    // dir_ is initialised from folder_, which works only because folder_ is declared first.
    const std::filesystem::path dir_ = folder_.Path();
    TDatabase db_;
    std::unique_ptr<TQuery> patients_, other_;
    TfrDBDataSet source_;
    TfrUserDataset user_;
    TfrReport report_;
};

using Names = std::vector<std::string>;

TEST_F(DictWindow, AliasesExclusionsAndBandSourcesReachTheDictionaryAndSurviveSaving)
{
    {
        // The form lives in its own block, so it is accepted and destroyed before the dictionary
        // is read back below.
        TfrDictForm form(report_, nullptr);
        TfrDictAliasPage& page = *form.FieldAliases();
        // The left list holds the query datasets not yet aliased; the band data sources appear on
        // a separate page.
        EXPECT_EQ(Texts(page.All()), (QStringList{"Query1", "Query2"}));
        ASSERT_TRUE(page.Add("Query1"));
        EXPECT_EQ(Texts(page.All()), QStringList{"Query2"}) << "moved to the right";
        ASSERT_TRUE(page.SetAlias("Query1", "患者"));
        EXPECT_EQ(Row(page.Aliased(), "Query1")->text(1), Q("患者"));
        ASSERT_EQ(page.Fields()->topLevelItemCount(), 3) << "the chosen dataset's fields";
        // Typed into the alias column, as a user edits it.
        Row(page.Fields(), "name")->setText(1, Q("姓名"));
        // Exclude acts on the current field, so amount is selected before the box is clicked.
        page.Fields()->setCurrentItem(Row(page.Fields(), "amount"));
        EXPECT_FALSE(page.Exclude()->isChecked());
        page.Exclude()->click();
        EXPECT_EQ(Row(page.Fields(), "amount")->text(1), Q("(排除)"));
        // Aliases that would make a lookup ambiguous are refused.
        ASSERT_TRUE(page.Add("Query2"));
        EXPECT_FALSE(page.SetAlias("Query2", "患者")) << "another dataset's alias";
        EXPECT_FALSE(page.SetAlias("Query2", "姓名")) << "a field's alias";
        EXPECT_FALSE(page.SetAlias("Query1", "Query2")) << "another dataset's name";
        // Choose makes Query1 the dataset again, so the field alias calls below apply to its
        // fields.
        page.Choose("Query1");
        EXPECT_FALSE(page.SetFieldAlias("id", "姓名")) << "another field's alias";
        EXPECT_FALSE(page.SetFieldAlias("id", "amount")) << "another field's name";
        // A double quote is refused in a field alias.
        EXPECT_FALSE(page.SetFieldAlias("id", "a\"b"));
        // Query2 goes back to the left list, so nothing is stored for it (checked below).
        ASSERT_TRUE(page.Remove("Query2"));

        TfrDictAliasPage& sources = *form.BandSources();
        EXPECT_EQ(Texts(sources.All()), (QStringList{"frDBDataSet1", "frUserDataset1"}));
        ASSERT_TRUE(sources.Add("frDBDataSet1"));
        ASSERT_TRUE(sources.SetAlias("frDBDataSet1", "病人数据"));
        form.resize(640, 420);
        // Tab 1 holds the dataset aliases and tab 2 the band sources, as the snapshot names show.
        form.Tabs()->setCurrentIndex(1);
        page.Fields()->setCurrentItem(Row(page.Fields(), "amount"));
        Snap(form, "dictionary-aliases.png");
        form.Tabs()->setCurrentIndex(2);
        Snap(form, "dictionary-band-sources.png");
        form.accept();
    }
    const TfrDataDictionary& d = report_.Dictionary;
    EXPECT_EQ(d.AliasList.GetVar("Query1").ToString(), "患者");
    EXPECT_EQ(d.AliasList.GetVar("Query1.name").ToString(), "姓名");
    // An excluded field keeps an entry with an empty value, unlike a field with no entry at all,
    // for which IndexOf is negative.
    ASSERT_GE(d.AliasList.IndexOf("Query1.amount"), 0);
    EXPECT_EQ(d.AliasList.GetVar("Query1.amount").ToString(), "") << "excluded";
    EXPECT_LT(d.AliasList.IndexOf("Query2"), 0);
    // Three entries: Query1, Query1.name and Query1.amount; id has no alias, so it stores nothing.
    EXPECT_EQ(d.AliasList.Count(), 3);
    EXPECT_EQ(d.BandSourceList.GetVar("frDBDataSet1").ToString(), "病人数据");
    EXPECT_EQ(d.BandSourceList.Count(), 1);

    // The designer's lists follow them, before and after a save and load.
    TfrReport loaded;
    // A round trip through the saved stream, so both reports are checked the same way below.
    loaded.LoadFromStream(report_.SaveToStream());
    for (TfrReport* r : {&report_, &loaded}) {
        EXPECT_EQ(Listed(*r, [](TfrDataDictionary& x) { return x.DatasetList(); }), Names{"患者"});
        // Fields are listed under the dataset alias, by their aliases where given; the excluded
        // amount is left out.
        EXPECT_EQ(Listed(*r, [](TfrDataDictionary& x) { return x.FieldList("患者"); }), (Names{"id", "姓名"}));
        EXPECT_EQ(Listed(*r, [](TfrDataDictionary& x) { return x.BandSourceNames(); }), Names{"病人数据"});
    }
    // The window shows what it wrote.
    TfrDictForm again(loaded, nullptr);
    TfrDictAliasPage& page = *again.FieldAliases();
    EXPECT_EQ(Row(page.Aliased(), "Query1")->text(1), Q("患者"));
    EXPECT_EQ(Row(page.Fields(), "name")->text(1), Q("姓名"));
    page.Fields()->setCurrentItem(Row(page.Fields(), "amount"));
    EXPECT_TRUE(page.Exclude()->isChecked());
    // Unchecking removes the excluded entry outright rather than leaving an empty alias, as the
    // final check shows.
    page.Exclude()->click();  // let back in
    again.accept();
    EXPECT_LT(loaded.Dictionary.AliasList.IndexOf("Query1.amount"), 0);
}

TEST_F(DictWindow, AVariablesValueComesFromTheListsByRealNamesOrIsAnExpression)
{
    // A name with a leading space marks a category; the entries after it are its variables, so 姓名
    // and 页 fall under it.
    report_.Dictionary.VarList.Add(" 病人", Variant(""));
    report_.Dictionary.VarList.Add("姓名", Variant(""));
    report_.Dictionary.VarList.Add("页", Variant("TOTALPAGES"));
    report_.Dictionary.AliasList.Add("Query1", Variant("患者"));
    // The field alias replaces the real name in the value lists below.
    report_.Dictionary.AliasList.Add("Query1.name", Variant("病人姓名"));
    TfrDictForm form(report_, nullptr);
    QTreeWidgetItem* category = form.Tree()->topLevelItem(0);
    // A stored system variable is shown in the lists.
    form.Tree()->setCurrentItem(category->child(1));
    ASSERT_NE(form.ValueItems()->currentItem(), nullptr);
    EXPECT_EQ(form.ValueSources()->currentItem()->text(), Q("系统变量"));
    EXPECT_EQ(form.ValueItems()->currentItem()->text(), Q("总页数"));
    EXPECT_FALSE(form.ExpressionCheck()->isChecked());

    form.Tree()->setCurrentItem(category->child(0));
    // Query2 has no alias and so is not offered as a source.
    EXPECT_EQ(Texts(form.ValueSources()), (QStringList{Q("系统变量"), Q("患者")})) << "only aliased datasets";
    Pick(form.ValueSources(), "患者");
    // Fields appear in query order, by alias where one exists and by real name otherwise.
    EXPECT_EQ(Texts(form.ValueItems()), (QStringList{"id", Q("病人姓名"), "amount"}));
    Pick(form.ValueItems(), "病人姓名");
    // The stored value uses the real dataset and field names with the field quoted, and the field
    // stays read-only while the value comes from the lists.
    EXPECT_EQ(form.Value()->text(), "Query1.\"name\"") << "the real names";
    EXPECT_TRUE(form.Value()->isReadOnly());

    // A field alias given in the aliases tab shows here once the tab is back.
    form.Tabs()->setCurrentIndex(1);
    form.FieldAliases()->Choose("Query1");
    // This alias is set on the other tab and must show in the value lists once tab 0 is current
    // again.
    ASSERT_TRUE(form.FieldAliases()->SetFieldAlias("id", "编号"));
    form.Tabs()->setCurrentIndex(0);
    ASSERT_NE(form.ValueItems()->currentItem(), nullptr) << "the value is still shown";
    // The refresh keeps the current pick on 病人姓名 rather than clearing it.
    EXPECT_EQ(form.ValueItems()->currentItem()->text(), Q("病人姓名"));
    Pick(form.ValueItems(), "编号");
    EXPECT_EQ(form.Value()->text(), "Query1.\"id\"");
    form.resize(640, 420);
    Snap(form, "dictionary-variables.png");

    // An expression is typed once "表达式" is checked; "[无]" clears.
    form.Tree()->setCurrentItem(category->child(1));
    form.ExpressionCheck()->click();
    EXPECT_FALSE(form.Value()->isReadOnly());
    EXPECT_FALSE(form.ValueItems()->isEnabled());
    form.Value()->setText("[PAGE#] + 1");
    // The new variable starts from the typed "x", and ClearValue leaves it empty.
    form.NewVariable("空");
    form.Value()->setText("x");
    form.ClearValue();
    EXPECT_EQ(form.Value()->text(), "");
    // Reselecting 页 shows its typed expression; the lists hold no entry for it, so the box stays
    // checked.
    form.Tree()->setCurrentItem(category->child(1));
    EXPECT_TRUE(form.ExpressionCheck()->isChecked()) << "a value the lists do not hold";
    form.accept();

    const TfrVariables& vars = report_.Dictionary.VarList;
    // 姓名 keeps the last pick, the id field, not the earlier name field.
    EXPECT_EQ(vars.GetVar("姓名").ToString(), "Query1.\"id\"");
    EXPECT_EQ(vars.GetVar("页").ToString(), "[PAGE#] + 1");
    EXPECT_EQ(vars.GetVar("空").ToString(), "");
    EXPECT_EQ(report_.Dictionary.AliasList.GetVar("Query1.id").ToString(), "编号");
    // The stored reference reads the field.
    TfrDesignContext context(frComponents());
    // IsVariable and CachedField resolve through the components, so a design context is installed
    // for them and cleared afterwards.
    report_.Dictionary.Context = &context;
    EXPECT_TRUE(report_.Dictionary.IsVariable("姓名", &context));
    EXPECT_NE(report_.Dictionary.CachedField("姓名"), nullptr);
    report_.Dictionary.Context = nullptr;
}

TEST(DictListText, CategoriesAndVariablesAsLinesAndBack)
{
    // One category holding two variables with values.
    const std::vector<TfrDictCategory> before = {{"合计", {{"TOTAL", "1+1"}, {"页", "PAGE#"}}}};
    // Categories are lines without indentation; each variable is indented by one space.
    EXPECT_EQ(frDictListText(before), (Names{"合计", " TOTAL", " 页"}));
    // " 孤儿" comes before any category and is dropped; "  total" takes TOTAL's old value, since
    // names are matched ignoring case; " 新" has no earlier value; " 页" moves under 其它 with its
    // value; the repeated 合计 adds no category and its TOTAL repeats total and adds nothing.
    const auto after = frDictFromListText({" 孤儿", "合计", "  total", "", " 新", "其它", " 页", "合计", " TOTAL"}, before);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].Name, "合计");
    ASSERT_EQ(after[0].Variables.size(), 2u) << "the orphan and the repeated names are dropped";
    EXPECT_EQ(after[0].Variables[0].Name, "total");
    EXPECT_EQ(after[0].Variables[0].Value, "1+1") << "values follow names";
    EXPECT_EQ(after[0].Variables[1].Value, "");
    EXPECT_EQ(after[1].Name, "其它");
    ASSERT_EQ(after[1].Variables.size(), 1u);
    EXPECT_EQ(after[1].Variables[0].Value, "PAGE#") << "a variable may move to another category";
}

} // namespace
} // namespace vantaro
