/*
 * Builds the tables through which properties and root methods are found by name, and puts the
 * component classes where the class names of a form file are looked up. A reader goes from class
 * name to class, then from property name to getter and setter, so RegisterSampleClasses has to run
 * before a file is read. The nested classes get a table but no registration, because their owners
 * create those objects.
 */
#include "FilerFixtures.h"

namespace filertest {

// A default here has to equal the field's initialiser: the writer leaves such a value out, and a
// new object then keeps what its constructor set. Height is -11 in both places. Entries with a
// getter alone, such as Deep, are nested objects that are filled in place.
VCL_IMPLEMENT_CLASS(
    TSampleDeep, {
                     Property(u"Value", &TSampleDeep::Value, &TSampleDeep::SetValue).WithDefault(0),
                 })
VCL_IMPLEMENT_CLASS(
    TSampleInner,
    {
        Property(u"Name", &TSampleInner::Name, &TSampleInner::SetName),
        Property(u"Height", &TSampleInner::Height, &TSampleInner::SetHeight).WithDefault(-11),
        Property(u"Deep", &TSampleInner::Deep),
    })
VCL_IMPLEMENT_CLASS(
    TSampleItem, {
                     Property(u"Title", &TSampleItem::Title, &TSampleItem::SetTitle),
                     Property(u"Value", &TSampleItem::Value, &TSampleItem::SetValue).WithDefault(0),
                     Property(u"Link", &TSampleItem::Link, &TSampleItem::SetLink),
                 })
VCL_IMPLEMENT_CLASS(
    TSample,
    {
        Property(u"Count", &TSample::Count, &TSample::SetCount).WithDefault(0),
        Property(u"Small", &TSample::Small, &TSample::SetSmall).WithDefault(0),
        Property(u"Big", &TSample::Big, &TSample::SetBig).WithDefault(0),
        Property(u"Unsigned", &TSample::Unsigned, &TSample::SetUnsigned).WithDefault(0),
        Property(u"Ratio", &TSample::Ratio, &TSample::SetRatio).WithDefault(1),
        Property(u"Caption", &TSample::Caption, &TSample::SetCaption)
            .WithDefault(u"")
            .WithStored(&TSample::IsCaptionStored),
        Property(u"Active", &TSample::Active, &TSample::SetActive).WithDefault(false),
        Property(u"Kind", &TSample::Kind, &TSample::SetKind, SampleKindInfo()).WithDefault(skOne),
        Property(u"Options", &TSample::Options, &TSample::SetOptions, SampleKindInfo())
            .WithDefault(TSampleOptions{skOne}),
        Property(u"Lines", &TSample::Lines),
        Property(u"Inner", &TSample::Inner),
        Property(u"Items", &TSample::Items),
        Property(u"Buddy", &TSample::Buddy, &TSample::SetBuddy),
        Property(u"Partner", &TSample::Partner, &TSample::SetPartner),
        Property(u"OnChange", &TSample::OnChange, &TSample::SetOnChange),
        Property(u"OnCount", &TSample::OnCount, &TSample::SetOnCount),
    })
VCL_IMPLEMENT_CLASS(TSampleRoot, {},
                    {
                        Method(u"SampleChange", &TSampleRoot::SampleChange),
                        Method(u"SampleCount", &TSampleRoot::SampleCount),
                        Method(u"NotAnEvent", &TSampleRoot::NotAnEvent),
                    })
VCL_IMPLEMENT_CLASS(TOtherRoot)

void RegisterSampleClasses() {
  // Runs in the SetUp of both fixtures, so the same classes are registered again for each test.
  RegisterClasses({TSample::StaticClass(), TSampleRoot::StaticClass(), TOtherRoot::StaticClass()});
}

} // namespace filertest
