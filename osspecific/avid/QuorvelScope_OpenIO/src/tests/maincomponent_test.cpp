// The module's entry points and its main component, through dlopen as a host uses them.
#include <string>
#include <vector>

#include "HWSDK_Generic.h"
#include "module_fixture.h"

using namespace openio_test;
using namespace openio_fake;

namespace {

// Compared in full with the text the module logs, so both have to change together.
const char kNoSelection[] = "Can't get Hw Control because there is no Selected HwInstance.";

TEST_F(ModuleTest, TheDefinitionsDescribeThePluginAndItsOneComponent) {
  ASSERT_TRUE(host_.Register()) << host_.Error();
  IACFPluginDefinition* plugin = nullptr;
  // Register has already run the entry points for the host; this second direct call yields a
  // definition the test can inspect.
  ASSERT_EQ(host_.Entry().registerPlugin(&host_.Host(), &plugin), ACF_OK);
  auto* p = static_cast<FakePluginDefinition*>(plugin);
  EXPECT_TRUE(p->initialized);
  EXPECT_TRUE(p->moduleID == MID_HWSDK_Vantry);
  EXPECT_TRUE(p->vendorID == ACFVendorID_HWSDK_Vantry);
  EXPECT_EQ(p->majorVersion, 2u);
  EXPECT_EQ(p->minorVersion, 0u);
  EXPECT_EQ(p->name, U"OpenIO_Vantry");
  EXPECT_EQ(p->vendorName, U"Quorvel Technologies");
  EXPECT_EQ(p->a, 1u);
  EXPECT_EQ(p->b, 1u);
  ASSERT_EQ(p->attributes.size(), 1u);
  EXPECT_TRUE(p->attributes[0].id == ACFATTR_Definition_Description);
  EXPECT_TRUE(p->attributes[0].type == ACFTypeID_UnicodeString);
  EXPECT_EQ(p->attributes[0].length, 0xFFFFFFFFu);
  EXPECT_EQ(p->attributes[0].text, U"Waveform Vectorscope Bridge for MediaComposer");
  // A count of 0 shows that the caller got the only reference and the module kept none.
  EXPECT_EQ(plugin->Release(), 0u);

  IACFComponentDefinition* component = nullptr;
  ASSERT_EQ(host_.Entry().registerComponent(&host_.Host(), 0, &component), ACF_OK);
  auto* c = static_cast<FakeComponentDefinition*>(component);
  EXPECT_TRUE(c->componentID == ACFCompID_HWSDK_QuorvelScope_Component);
  EXPECT_TRUE(c->componentType == ACFCompType_HWSDKPluginSetup);
  EXPECT_TRUE(c->classID == CLSID_HWSDK_QuorvelScope_MainComponent);
  EXPECT_EQ(c->majorVersion, 2u);
  EXPECT_EQ(c->minorVersion, 0u);
  EXPECT_EQ(c->kindText, U"SimpleSingletonWithoutFactory");
  EXPECT_EQ(component->Release(), 0u);
}

TEST_F(ModuleTest, EntryPointsRefuseWhatTheyCannotServe) {
  const openiohost::EntryPoints& entry = host_.Entry();
  IACFUnknown* host = &host_.Host();
  FakeComponentFactory& factory = host_.Host().Factory();
  IACFPluginDefinition* plugin = nullptr;
  IACFComponentDefinition* component = nullptr;
  void* out = nullptr;

  EXPECT_EQ(entry.registerPlugin(nullptr, &plugin), ACF_E_POINTER);
  EXPECT_EQ(entry.registerPlugin(host, nullptr), ACF_E_POINTER);
  EXPECT_EQ(entry.registerComponent(nullptr, 0, &component), ACF_E_POINTER);
  // The plug-in has one component, at index 0. Index 1 is refused before a definition object is
  // asked for, which the creation count of 0 below confirms.
  EXPECT_EQ(entry.registerComponent(host, 1, &component), ACF_E_INVALIDARG);
  EXPECT_EQ(component, nullptr);
  EXPECT_EQ(factory.Created(ACFCompID_ComponentDefinition), 0u);
  // The component is registered as a singleton without factory, so even its own class ID gets no
  // class factory.
  EXPECT_EQ(entry.getClassFactory(host, &CLSID_HWSDK_QuorvelScope_MainComponent, &IID_IACFUnknown, &out),
            static_cast<acfRESULT>(0x80040111u));
  EXPECT_EQ(entry.getClassFactory(nullptr, &CLSID_HWSDK_QuorvelScope_MainComponent, &IID_IACFUnknown, &out),
            ACF_E_INVALIDARG);
  EXPECT_EQ(entry.getClassFactory(host, &CLSID_HWSDK_QuorvelScope_MainComponent, &IID_IACFUnknown, nullptr),
            ACF_E_INVALIDARG);
  EXPECT_EQ(entry.canUnloadNow(nullptr), ACF_E_POINTER);
  EXPECT_EQ(entry.startup(nullptr), ACF_E_INVALIDARG);
  // Shutdown has to succeed even though the only startup so far was refused.
  EXPECT_EQ(entry.shutdown(), ACF_OK);

  // A host whose factory refuses definitions gets the refusal and nothing else.
  factory.Refuse(ACFCompID_PluginDefinition, ACF_E_OUTOFMEMORY);
  EXPECT_EQ(entry.registerPlugin(host, &plugin), ACF_E_OUTOFMEMORY);
  EXPECT_EQ(plugin, nullptr);
  factory.Refuse(ACFCompID_PluginDefinition, ACF_OK);
}

TEST_F(ModuleTest, AHostWithoutSingletonManagerGetsNoComponent) {
  // Nothing was set up to answer for the singleton manager, and startup still reports success; it
  // merely registers nothing.
  EXPECT_EQ(host_.Entry().startup(&host_.Host()), ACF_OK);
  EXPECT_TRUE(host_.Manager().Registrations().empty());
  EXPECT_EQ(host_.CanUnloadNow(), ACF_OK);
}

TEST_F(ModuleTest, StartupRegistersTheComponentWhoseStatusTheHostReads) {
  // This has to come before startup, which asks the host for the manager; without it the result is
  // that of the test above.
  host_.Host().Answer(IID_IACFSingletonManager, &host_.Manager());
  ASSERT_EQ(host_.Entry().startup(&host_.Host()), ACF_OK);
  const auto registrations = host_.Manager().Registrations();
  ASSERT_EQ(registrations.size(), 1u);
  EXPECT_TRUE(registrations[0].componentID == ACFCompID_HWSDK_QuorvelScope_Component);
  EXPECT_TRUE(registrations[0].classID == CLSID_HWSDK_QuorvelScope_MainComponent);
  // The registered component is a live object of the module, so unloading is refused until the
  // manager lets go of it.
  EXPECT_EQ(host_.CanUnloadNow(), ACF_E_FAIL);

  auto* singleton = static_cast<IACFSingleton*>(
      host_.Manager().Find(ACFCompID_HWSDK_QuorvelScope_Component, IID_IACFSingleton));
  ASSERT_NE(singleton, nullptr);
  // The status moves from 0 to 2 with Init and to 4 with Term.
  EXPECT_EQ(singleton->GetStatus(), 0u);
  EXPECT_EQ(singleton->Init(), ACF_OK);
  EXPECT_EQ(singleton->GetStatus(), 2u);
  EXPECT_EQ(singleton->Term(), ACF_OK);
  EXPECT_EQ(singleton->GetStatus(), 4u);

  void* face = nullptr;
  // The control is a separate object obtained through GetHwControl, not another interface of the
  // component.
  EXPECT_EQ(singleton->QueryInterface(IID_IHw_Control, &face), ACF_E_NOINTERFACE);
  ASSERT_EQ(singleton->QueryInterface(IID_IACFUnknown, &face), ACF_OK);
  static_cast<IACFUnknown*>(face)->Release();
  // Find handed out a reference of its own; if it were kept, the module could not unload after
  // ReleaseAll.
  singleton->Release();

  host_.Manager().ReleaseAll();
  EXPECT_EQ(host_.CanUnloadNow(), ACF_OK);
}

TEST_F(ModuleTest, ConstructAddsTheOneInstanceOnce) {
  ASSERT_TRUE(host_.Register() && host_.Startup()) << host_.Error();
  HWcommon::IHw_InstanceEnumeration* instances = host_.Instances();
  IHw_Instance* instance = nullptr;
  // Until Construct has succeeded, each of the five instance calls answers ACF_E_POINTER,
  // including the one whose result is otherwise a count.
  EXPECT_EQ(instances->GetNumHwInstances(), ACF_E_POINTER);
  EXPECT_EQ(instances->GetHwInstance(0, &instance), ACF_E_POINTER);
  EXPECT_EQ(instances->SelectHwInstance("OpenIO_Vantry", 0), ACF_E_POINTER);
  EXPECT_EQ(instances->GetSelectedHwInstance(&instance), ACF_E_POINTER);
  EXPECT_EQ(instances->IsHwInstanceSelected(), ACF_E_POINTER);
  // A null log is refused and does not use up the construction: the next call still adds the
  // instance.
  EXPECT_EQ(host_.Setup()->Construct(nullptr), ACF_E_POINTER);

  ASSERT_EQ(host_.Setup()->Construct(&host_.Log()), ACF_OK);
  // The second call succeeds without adding anything, as the single addition below shows.
  ASSERT_EQ(host_.Setup()->Construct(&host_.Log()), ACF_OK);
  const auto additions = host_.Host().Container().Additions();
  ASSERT_EQ(additions.size(), 1u);
  EXPECT_EQ(additions[0].family, "QuorvelOpenIOFamily");
  EXPECT_EQ(additions[0].name, "OpenIO_Vantry");
  EXPECT_EQ(additions[0].bundleFile, "OpenIO_Vantry.acf");
  EXPECT_EQ(additions[0].flags, 0u);
  EXPECT_TRUE(additions[0].componentID == ACFCompID_HWSDK_QuorvelScope_Component);

  // The component forwards to the host's container.
  EXPECT_EQ(instances->GetNumHwInstances(), 1);
  // The answer is in the result code: ACF_FALSE means not selected and ACF_OK selected, so callers
  // must compare exactly.
  EXPECT_EQ(instances->IsHwInstanceSelected(), ACF_FALSE);
  EXPECT_EQ(instances->SelectHwInstance("OpenIO_Vantry", 0), ACF_OK);
  EXPECT_EQ(instances->IsHwInstanceSelected(), ACF_OK);
  ASSERT_EQ(instances->GetHwInstance(0, &instance), ACF_OK);
  // GetHwInstance returned a reference the test has to give back before TearDown checks that the
  // module can unload.
  instance->Release();
}

TEST_F(ModuleTest, AFailedConstructCanBeRepeated) {
  ASSERT_TRUE(host_.Register() && host_.Startup()) << host_.Error();
  host_.Host().Container().RefuseAdditions(ACF_E_FAIL);
  EXPECT_EQ(host_.Setup()->Construct(&host_.Log()), ACF_E_FAIL);
  // One refused addition produces two reports with the same text.
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error Code: result", "Error Code: result"}));
  // Passing ACF_OK lifts the refusal. The retry must then do the whole addition, so the failed
  // attempt may not have marked the component as constructed.
  host_.Host().Container().RefuseAdditions(ACF_OK);
  EXPECT_EQ(host_.Setup()->Construct(&host_.Log()), ACF_OK);
  EXPECT_EQ(host_.Host().Container().Additions().size(), 1u);
}

TEST_F(ModuleTest, OneControlUntilDisconnect) {
  ASSERT_TRUE(host_.Register() && host_.Startup()) << host_.Error();
  ASSERT_EQ(host_.Setup()->Construct(&host_.Log()), ACF_OK);
  HWSDK::IHw_Control* control = nullptr;
  // Construct adds the instance but does not select it, and a control is only given out for a
  // selected instance.
  EXPECT_EQ(host_.Setup()->GetHwControl(&control), ACF_E_POINTER);
  EXPECT_EQ(control, nullptr);
  EXPECT_EQ(Reports(), (std::vector<std::string>{kNoSelection}));

  ASSERT_EQ(host_.Instances()->SelectHwInstance("OpenIO_Vantry", 0), ACF_OK);
  HWSDK::IHw_Control* again = nullptr;
  ASSERT_EQ(host_.Setup()->GetHwControl(&control), ACF_OK);
  ASSERT_EQ(host_.Setup()->GetHwControl(&again), ACF_OK);
  // The component keeps the control it made and hands out the same object again, with a reference
  // for each call; that is why again is released separately.
  EXPECT_EQ(control, again);
  again->Release();

  // Disconnect drops the kept control but not the selection, so the next GetHwControl succeeds
  // without selecting again and builds a new object.
  ASSERT_EQ(host_.Setup()->Disconnect(), ACF_OK);
  HWSDK::IHw_Control* fresh = nullptr;
  ASSERT_EQ(host_.Setup()->GetHwControl(&fresh), ACF_OK);
  EXPECT_NE(fresh, control);  // the first is still held, so its address is not reused
  fresh->Release();
  control->Release();
}

TEST_F(ModuleTest, TheCachedControlServesOnlyItsOwnInstance) {
  ASSERT_TRUE(host_.Register() && host_.Startup()) << host_.Error();
  ASSERT_EQ(host_.Setup()->Construct(&host_.Log()), ACF_OK);
  ASSERT_EQ(host_.Instances()->SelectHwInstance("OpenIO_Vantry", 0), ACF_OK);
  HWSDK::IHw_Control* control = nullptr;
  ASSERT_EQ(host_.Setup()->GetHwControl(&control), ACF_OK);
  // Only the caller's reference goes; the component still holds the control, and the next request
  // runs into it.
  control->Release();

  // Instances the host added itself: the same family under another name, another family.
  FakeHwInstanceContainer& container = host_.Host().Container();
  ASSERT_EQ(container.AddHwInstance("QuorvelOpenIOFamily", "OpenIO_Vantry2", "x.acf", 0, IID_IACFUnknown), ACF_OK);
  ASSERT_EQ(container.AddHwInstance("OtherFamily", "Other", "y.acf", 0, IID_IACFUnknown), ACF_OK);
  host_.Log().Clear();
  ASSERT_EQ(host_.Instances()->SelectHwInstance("OpenIO_Vantry2", 0), ACF_OK);
  // The family matches, but the kept control was made for OpenIO_Vantry and may not serve
  // OpenIO_Vantry2, so the call fails instead of returning it.
  EXPECT_EQ(host_.Setup()->GetHwControl(&control), ACF_E_UNEXPECTED);
  // The variable still held the address of the earlier control, so null proves that a failed call
  // clears the out pointer.
  EXPECT_EQ(control, nullptr);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"Error Code: ACF_E_UNEXPECTED"}));

  // Without a cached control the other family is refused by the control itself.
  ASSERT_EQ(host_.Setup()->Disconnect(), ACF_OK);
  ASSERT_EQ(host_.Instances()->SelectHwInstance("Other", 0), ACF_OK);
  // Clearing the log leaves only the reports of the failing call below.
  host_.Log().Clear();
  EXPECT_EQ(host_.Setup()->GetHwControl(&control), ACF_E_INVALIDARG);
  EXPECT_EQ(control, nullptr);
  // Only the last report is compared, so others from the same failed call may precede it.
  EXPECT_EQ(Reports().back(), "Error Code: l_acfErr");
}

TEST_F(ModuleTest, TheModuleMayUnloadOnlyAfterTheLastRelease) {
  // A module that is loaded but has made no objects may be unloaded.
  EXPECT_EQ(host_.CanUnloadNow(), ACF_OK);
  ASSERT_TRUE(host_.Register() && host_.Startup() && host_.Construct() && host_.Connect()) << host_.Error();
  HWSDK::IHw_Control* control = nullptr;
  ASSERT_EQ(host_.Setup()->GetHwControl(&control), ACF_OK);
  host_.Shutdown();  // the host lets go of everything but this control
  EXPECT_EQ(host_.CanUnloadNow(), ACF_E_FAIL);
  // A count of 0 shows that the host's shutdown also made the component drop its own reference;
  // this was the last one.
  EXPECT_EQ(control->Release(), 0u);
  EXPECT_EQ(host_.CanUnloadNow(), ACF_OK);
}

}  // namespace
