/*
 * Checks that the application's embedded resource bundle registers and starts with the binary
 * resource-collection header. It also checks that every listed picture loads from the bundle at
 * its expected pixel size, with at least one pixel that is not transparent. The bundle is
 * registered with QResource straight from the byte array, so the array must live until it is
 * unregistered at the end.
 */
#include "resources/resources.h"

#include "kvx/source/kvx-resources.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QResource>
#include <gtest/gtest.h>

TEST(AppResources, EveryPictureAtItsSize) {
    int argc = 1;
    char name[] = "resources_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    ASSERT_TRUE(fondo::registerApplicationResources());
    const QByteArray bundle = kvx::resourceBundle("resources");
    ASSERT_TRUE(kvx::isResourceBundle(bundle));
    // Binary resource-collection format, version 1 (big-endian after "qres").
    EXPECT_EQ(bundle.left(8), QByteArray("qres\0\0\0\1", 8));
    // registerResource reads the bytes in place without copying them, so bundle must stay in scope
    // until the unregister call below.
    ASSERT_TRUE(QResource::registerResource(reinterpret_cast<const uchar*>(bundle.constData())));

    const struct {
        const char* path;
        int w, h;
    } pictures[] = {
        {":EXIT", 32, 32},      {":LOGO", 600, 600},     {":SAVE", 32, 32},      {":UNDO", 32, 32},
        {":CLEAR", 32, 32},     {":VOTA_ZANDRIO", 864, 692}, {":MONEY_OUT", 72, 72}, {":MONEY_IN", 72, 72},
        {":FILTER", 32, 32},    {":FINDER", 32, 32},     {":IMPORT", 32, 32},    {":RECADD", 32, 32},
        {":RECDEL", 32, 32},    {":RECSEL", 32, 32},     {":SEARCH", 32, 32},    {":RECEDIT", 32, 32},
        {":ARROW_OUT", 18, 18}, {":ARROW_IN", 18, 18},   {":CONFIRM", 32, 32},
    };
    for (const auto& p : pictures) {
        const QImage img(QString::fromLatin1(p.path));
        ASSERT_FALSE(img.isNull()) << p.path;
        EXPECT_EQ(img.size(), QSize(p.w, p.h)) << p.path;
        // Something is drawn: not every pixel is transparent.
        bool drawn = false;
        // Samples every second pixel in both directions and stops at the first one with non-zero
        // alpha, so a 32×32 picture checks at most 256 pixels.
        for (int y = 0; y < img.height() && !drawn; y += 2)
            for (int x = 0; x < img.width() && !drawn; x += 2) drawn = qAlpha(img.pixel(x, y)) != 0;
        EXPECT_TRUE(drawn) << p.path;
    }
    // value(0) gives an empty QSize when the icon lists no sizes, so this also fails if the icon
    // is missing.
    EXPECT_EQ(QIcon(":ARROW_IN").availableSizes().value(0), QSize(18, 18));
    // An unknown path must give either a null icon or one with no sizes.
    EXPECT_TRUE(QIcon(":NOT_THERE").isNull() || QIcon(":NOT_THERE").availableSizes().isEmpty());
    QResource::unregisterResource(reinterpret_cast<const uchar*>(bundle.constData()));
}
