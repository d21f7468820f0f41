#include "addin/Band.h"

NWBand::NWBand() { InitSharedState(); }

const std::vector<atl::InterfaceEntry>& NWBand::Interfaces() {
  static const std::vector<atl::InterfaceEntry> table{
      atl::Entry<NWBand, IObjectWithSite>(IID_IObjectWithSite),
  };
  return table;
}

void NWBand::FinalRelease() {
  if (site_ != nullptr) site_->Release();
  site_ = nullptr;
}

HRESULT NWBand::SetSite(IUnknown* site) {
  if (site != nullptr) site->AddRef();
  if (site_ != nullptr) site_->Release();
  site_ = site;
  return S_OK;
}

HRESULT NWBand::GetSite(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  return site_ != nullptr ? site_->QueryInterface(riid, ppv) : E_FAIL;
}
