/*
 * Checks ProductInstance as a plain value: a default record is empty and NotInstalled, each State
 * keeps a fixed 32-bit integer so stored records read back unchanged, and a copy changes
 * independently of its source. Product identity is compared by exact, case-sensitive id.
 */
#include <gtest/gtest.h>

#include "catalogue/ProductInstance.h"

TEST (ProductInstance, DefaultIsAnEmptyNotInstalledRecord)
{
    const ProductInstance instance;

    EXPECT_EQ (instance.state, ProductInstance::State::NotInstalled);
    EXPECT_EQ (instance.downloadProgress, 0.0);
    EXPECT_TRUE (instance.installedVersion.isEmpty());
    EXPECT_EQ (instance.vaultedInstaller, juce::File());
    EXPECT_FALSE (instance.updateAvailable);
    EXPECT_TRUE (instance.availableVersion.isEmpty());
    EXPECT_TRUE (instance.product.id.isEmpty());
    EXPECT_TRUE (instance.product.platforms.empty());
    EXPECT_EQ (instance.product.sizeBytes, 0);
    EXPECT_FALSE (instance.product.image.isValid());
}

TEST (ProductInstance, StatesKeepTheirStoredValues)
{
    // Pins the enum at 4 bytes and lists its values 0 to 5, so reordering members or inserting one
    // ahead of others fails here.
    static_assert (sizeof (ProductInstance::State) == 4, "stored as a 32-bit integer");

    const std::pair<ProductInstance::State, int> values[] = {
        { ProductInstance::State::NotInstalled, 0 }, { ProductInstance::State::Downloading, 1 },
        { ProductInstance::State::Vaulted, 2 },      { ProductInstance::State::Installing, 3 },
        { ProductInstance::State::Installed, 4 },    { ProductInstance::State::UpdateAvailable, 5 },
    };

    // getStateName labels each failure with the state's name.
    for (const auto& v : values)
        EXPECT_EQ ((int) v.first, v.second) << ProductInstance::getStateName (v.first);

    EXPECT_EQ (ProductInstance::getStateName (ProductInstance::State::UpdateAvailable), "UpdateAvailable");
}

TEST (ProductInstance, CopiesAreIndependentValuesComparedByIdentity)
{
    ProductInstance a;
    a.product.id = "zevra-daw";
    a.product.platforms["win"] = { "https://example.test/a.zip", "ab", 5 };
    a.state = ProductInstance::State::Vaulted;
    a.vaultedInstaller = juce::File::getCurrentWorkingDirectory().getChildFile ("a.zip");

    // b starts as a full copy. Changing its state, an asset URL inside the platforms map and its
    // installed version must leave a untouched.
    auto b = a;
    b.state = ProductInstance::State::Installed;
    b.product.platforms["win"].url = "changed";
    b.installedVersion = "1.0.2";

    EXPECT_EQ (a.state, ProductInstance::State::Vaulted);
    EXPECT_EQ (a.product.findAsset ("win")->url, "https://example.test/a.zip");
    EXPECT_TRUE (a.installedVersion.isEmpty());
    // isSameProduct still holds after those changes, so it compares identity and not state.
    EXPECT_TRUE (a.isSameProduct (b));

    // Only the letter case differs from a's id.
    b.product.id = "ZEVRA-DAW";
    EXPECT_FALSE (a.isSameProduct (b)) << "identities are compared exactly";
}
