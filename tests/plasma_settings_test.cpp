// The Plasma wallpaper's settings: each as typed, taken exactly or refused
// saying why (plasma/typed_settings.h); and the settings page, config.qml,
// loaded from the package with the module built here (Qt's offscreen
// platform, keys typed into its fields), taking what is valid into its
// cfg_ properties and refusing the rest with the setting left as it was.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <cstdlib>
#include <memory>

#include "plasma/typed_settings.h"

namespace {

// One text and what must come of it. In refused rows `value` is a filler that is not compared.
struct Typed {
  const char *text;
  bool taken;
  long value; // where taken
};

TEST(TypedSettings, SeedsTakenAsTypedOrRefused) {
  // The rows stand on both sides of each limit: 1 and 2147483647 are taken, 0 and 2147483648
  // refused. "7x" and " 7" show that the whole text must be the number, with nothing skipped
  // before or after it.
  for (const Typed &c :
       {Typed{"1", true, 1}, Typed{"7", true, 7},
        Typed{"2147483647", true, 2147483647}, Typed{"0", false, 0},
        Typed{"2147483648", false, 0}, Typed{"-7", false, 0},
        Typed{"", false, 0}, Typed{"7x", false, 0}, Typed{" 7", false, 0}}) {
    // 99 is in no row, so it shows whether the seed was written: after "7" it must be 7, after
    // "7x" still 99.
    std::uint32_t seed = 99;
    const std::string refused = takeSeed(c.text, seed);
    EXPECT_EQ(refused.empty(), c.taken) << '"' << c.text << "\": " << refused;
    EXPECT_EQ(long(seed), c.taken ? c.value : 99) << '"' << c.text << '"';
  }
}

TEST(TypedSettings, TicksTakenAsTypedOrRefused) {
  // Unlike a seed, 0 is a valid number of ticks; the upper limit is the same.
  for (const Typed &c : {Typed{"0", true, 0}, Typed{"120", true, 120},
                         Typed{"2147483647", true, 2147483647},
                         Typed{"-1", false, 0}, Typed{"2147483648", false, 0},
                         Typed{"", false, 0}, Typed{"1.5", false, 0}}) {
    long ticks = 99;
    const std::string refused = takeTicks(c.text, ticks);
    EXPECT_EQ(refused.empty(), c.taken) << '"' << c.text << "\": " << refused;
    EXPECT_EQ(ticks, c.taken ? c.value : 99) << '"' << c.text << '"';
  }
}

TEST(TypedSettings, LooksTakenAsTypedOrRefused) {
  struct Look {
    const char *text;
    bool taken;
    TypedLook::Kind kind;
    int width, height;
  };
  using K = TypedLook::Kind;
  // The words are matched by case, and a size needs two numbers above zero with only an x between
  // them, so "Logical", "1024x" and "1024 x 768" are refused.
  for (const Look &c :
       {Look{"", true, K::own, 0, 0}, Look{"logical", true, K::logical, 0, 0},
        Look{"1920x1080", true, K::size, 1920, 1080},
        Look{"0x768", false, K::own, 0, 0}, Look{"1024x", false, K::own, 0, 0},
        Look{"Logical", false, K::own, 0, 0},
        Look{"1024 x 768", false, K::own, 0, 0}}) {
    // Starts as a size that no row gives, so a taken "logical" must change the kind and also bring
    // 5 and 6 down to 0.
    TypedLook look{K::size, 5, 6};
    const std::string refused = takeLook(c.text, look);
    EXPECT_EQ(refused.empty(), c.taken) << '"' << c.text << "\": " << refused;
    if (c.taken) {
      EXPECT_EQ(look.kind, c.kind) << '"' << c.text << '"';
      EXPECT_EQ(look.width, c.width) << '"' << c.text << '"';
      EXPECT_EQ(look.height, c.height) << '"' << c.text << '"';
    } else {
      // "1024x" is the row that would show a width stored before the height was found missing.
      EXPECT_EQ(look.width, 5) << "refused, yet changed: \"" << c.text << '"';
    }
  }
}

// --- the settings page -------------------------------------------------------

class SettingsPage : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // Both variables must be set before the application and the first view are made, as Qt reads
    // them when it picks its platform and its renderer.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // No GL there: Qt Quick's own software renderer draws the page.
    setenv("QT_QUICK_BACKEND", "software", 1);
    // Static because QGuiApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "plasma_settings_test";
    static char *argv[] = {name, nullptr};
    // A process can have just one application object, so the suite's tests share this one.
    app = new QGuiApplication(argc, argv);
  }

  void SetUp() override {
    view = std::make_unique<QQuickView>();
    // The import path has to be known before setSource, which loads the page and resolves its
    // imports at once.
    view->engine()->addImportPath(ORBELANE_QML_BUILD_DIR);
    // Plasma's dialog gives the page the form layout to line up with.
    view->rootContext()->setContextProperty(
        "parentLayout", QVariant::fromValue(static_cast<QObject *>(nullptr)));
    view->setSource(QUrl::fromLocalFile(ORBELANE_PLASMA_PACKAGE_DIR
                                        "/contents/ui/config.qml"));
    ASSERT_EQ(view->status(), QQuickView::Ready)
        << "config.qml: "
        << (view->errors().isEmpty()
                ? std::string("not ready")
                : view->errors().first().toString().toStdString());
    page = view->rootObject();
    // The settings that a refused text must leave in place; the table below expects these same
    // values back.
    page->setProperty("cfg_Seed", 7);
    page->setProperty("cfg_Ticks", 120);
    page->setProperty("cfg_Look", "");
    view->show();
    view->requestActivate();
    // Typing relies on active focus, which a field gets only in an active window, so the test
    // stops here without one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), 5000))
        << "the page's window was not active within 5 s";
  }

  QQuickItem *find(const char *name) {
    // Looks through all descendants by objectName, giving null when there is none.
    return page->findChild<QQuickItem *>(name);
  }

  // `text` typed into the field named `name`, over what it held.
  void type(const char *name, const QString &text) {
    QQuickItem *field = find(name);
    // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
    ASSERT_NE(field, nullptr) << name;
    field->forceActiveFocus();
    // With the old text selected the first key replaces it; otherwise 11 typed after 7 would make
    // 711.
    QMetaObject::invokeMethod(field, "selectAll");
    // Empty text has no key to replace the selection, so Delete clears it.
    if (text.isEmpty())
      QTest::keyClick(view.get(), Qt::Key_Delete);
    for (const QChar c : text)
      QTest::keyClick(view.get(), c.toLatin1());
  }

  bool refusedShown(const char *name) {
    QQuickItem *label = find(name);
    // A label that is not found counts as not shown, which fails the refused rows.
    return label && label->isVisible();
  }

  static QGuiApplication *app;
  std::unique_ptr<QQuickView> view;
  // Owned by the view, so it is valid only until SetUp makes the next one.
  QQuickItem *page = nullptr;
};
QGuiApplication *SettingsPage::app = nullptr;

TEST_F(SettingsPage, TypedValuesTakenOrRefusedWithTheSettingKept) {
  struct Case {
    const char *field, *refusedLabel, *property;
    const char *text;
    bool taken;
    QVariant after;
  };
  // Keys arrive one at a time, so 2147483648 passes through valid seeds such as 214748364.
  // Expecting 7 afterwards means that none of those may stay behind as the setting.
  for (const Case &c : {
           Case{"seedField", "seedRefused", "cfg_Seed", "11", true, 11},
           Case{"seedField", "seedRefused", "cfg_Seed", "2147483647", true,
                2147483647},
           Case{"seedField", "seedRefused", "cfg_Seed", "0", false, 7},
           Case{"seedField", "seedRefused", "cfg_Seed", "2147483648", false, 7},
           Case{"ticksField", "ticksRefused", "cfg_Ticks", "0", true, 0},
           Case{"ticksField", "ticksRefused", "cfg_Ticks", "-1", false, 120},
           Case{"lookField", "lookRefused", "cfg_Look", "1920x1080", true,
                "1920x1080"},
           Case{"lookField", "lookRefused", "cfg_Look", "logical", true,
                "logical"},
           Case{"lookField", "lookRefused", "cfg_Look", "1920x", false, ""},
       }) {
    // Set again for each row, or a refusal would be compared with what the row before left, such
    // as 2147483647 in place of 7.
    page->setProperty("cfg_Seed", 7);
    page->setProperty("cfg_Ticks", 120);
    page->setProperty("cfg_Look", "");
    type(c.field, c.text);
    // Compared as text, so that numbers and strings share one table whatever type the property
    // holds.
    EXPECT_EQ(page->property(c.property).toString().toStdString(),
              c.after.toString().toStdString())
        << c.text << " typed as " << c.property;
    EXPECT_EQ(refusedShown(c.refusedLabel), !c.taken)
        << c.text << ": the refusal " << (c.taken ? "shown" : "not shown");
  }
}

TEST_F(SettingsPage, TheDrawnSeedShownAndKept) {
  // Set to true first, so that the false expected after the click is a change made by the button.
  page->setProperty("cfg_RandomSeed", true);
  page->setProperty("cfg_DrawnSeed", 123456789);
  QQuickItem *drawn = find("drawnSeed");
  ASSERT_NE(drawn, nullptr);
  EXPECT_TRUE(drawn->isVisible());
  EXPECT_EQ(drawn->property("text").toString().toStdString(),
            "Drawn: 123456789");
  QQuickItem *keep = find("keepSeed");
  ASSERT_NE(keep, nullptr);
  // Emits the button's signal directly, so neither its place nor the mouse matters.
  QMetaObject::invokeMethod(keep, "clicked");
  EXPECT_EQ(page->property("cfg_Seed").toInt(), 123456789);
  EXPECT_FALSE(page->property("cfg_RandomSeed").toBool());
  // The field must follow a setting changed by the page and not by typing; otherwise it would
  // still show 7.
  QQuickItem *seed = find("seedField");
  ASSERT_NE(seed, nullptr);
  EXPECT_EQ(seed->property("text").toString().toStdString(), "123456789")
      << "the kept seed in the seed's field";
}

} // namespace
