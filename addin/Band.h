#pragma once
// The toolbar band: one per browser window that shows the toolbar.

#include "addin/Addin.h"
#include "platform/browser/browser.h"

class INWBand : public IDispatch {
 protected:
  ~INWBand() = default;
};

class NWBand : public IObjectWithSite {
 public:
  NWBand();
  static atl::Module& TheModule() { return AddinModule(); }
  static const std::vector<atl::InterfaceEntry>& Interfaces();
  void FinalRelease();

  HRESULT SetSite(IUnknown* site) override;
  HRESULT GetSite(REFIID riid, void** ppv) override;

 private:
  IUnknown* site_ = nullptr;
};
