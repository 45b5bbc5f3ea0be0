/*
 * Drives a consent screen in one of three languages. Start reads the stored language number, shows
 * the matching text object and, if the local store has an opening notice, a translated message
 * about it. The toggle and link buttons reach the other methods through the operations registered
 * in Bind.
 */
#include "profile/PrivacyPolicy.h"

#include "platform/app_settings.h"
#include "platform/device.h"
#include "platform/local_store.h"

// Drops all trailing slashes, since the default page addresses append paths that begin with one: a
// setting ending in "//" still gives a single slash before "legal-terms". The emptiness test keeps
// back() off an empty string.
std::string PrivacyPolicy::SiteAddress() {
  std::string site = engine::AppSettings::Get("site_address", "http://127.0.0.1:8080");
  while (!site.empty() && site.back() == '/') site.pop_back();
  return site;
}

void PrivacyPolicy::Start() {
  int n = engine::LocalStore::Get().GetInt("DEVICELOCALE", 0);
  if (n < 0 || n > 2) n = 0;  // a number of no language: the English text, never none
  // Exactly the entry at the language number is activated and the others are switched off; a list
  // shorter than three or with null entries is accepted.
  for (int i = 0; i < 3 && i < static_cast<int>(privacygos.size()); ++i)
    if (privacygos[i]) privacygos[i]->SetActive(i == n);
  if (storeNoticeText) {
    // The notice object is switched off when there is nothing to report, whatever state the scene
    // gave it.
    const bool mended = !engine::LocalStore::Get().openNotice().empty();
    if (mended) storeNoticeText->SetText(StoreNoticeWords(n));
    storeNoticeText->gameObject().SetActive(mended);
  }
}

// Takes the same numbering as privacygos, with English for any number other than 1 or 2.
std::string PrivacyPolicy::StoreNoticeWords(int lang) {
  switch (lang) {
    case 1: return "No se pudieron leer los datos guardados en este teléfono: vuelve a rellenar tu perfil.";
    case 2: return "无法读取此手机上保存的数据，请重新填写您的资料。";
    default: return "The data saved on this phone could not be read: please fill in your profile again.";
  }
}

void PrivacyPolicy::PrivacyAgreed(bool agreed) {
  if (acceptBtn) acceptBtn->SetInteractable(agreed);
}

// English and Chinese share one address for each document, while Spanish has its own.
void PrivacyPolicy::EnZHLegalTerm() { engine::Application::OpenURL(enzhLegalURL); }
void PrivacyPolicy::EsLegalTerm() { engine::Application::OpenURL(esLegalURL); }
void PrivacyPolicy::EnZHPrivacyPolicy() { engine::Application::OpenURL(enzhPrivacyURL); }
void PrivacyPolicy::EsPrivacyPolicy() { engine::Application::OpenURL(esPrivacyURL); }

void PrivacyPolicy::Bind(engine::ClassBuilder<PrivacyPolicy>& c) {
  c.Field("privacygos", &PrivacyPolicy::privacygos)
      .Field("acceptBtn", &PrivacyPolicy::acceptBtn)
      .Field("storeNoticeText", &PrivacyPolicy::storeNoticeText)
      .Field("enzhLegalURL", &PrivacyPolicy::enzhLegalURL)
      .Field("esLegalURL", &PrivacyPolicy::esLegalURL)
      .Field("enzhPrivacyURL", &PrivacyPolicy::enzhPrivacyURL)
      .Field("esPrivacyURL", &PrivacyPolicy::esPrivacyURL);
  c.Operation("PrivacyAgreed", &PrivacyPolicy::PrivacyAgreed)
      .Operation("EnZHLegalTerm", &PrivacyPolicy::EnZHLegalTerm)
      .Operation("EsLegalTerm", &PrivacyPolicy::EsLegalTerm)
      .Operation("EnZHPrivacyPolicy", &PrivacyPolicy::EnZHPrivacyPolicy)
      .Operation("EsPrivacyPolicy", &PrivacyPolicy::EsPrivacyPolicy);
}
ENGINE_REGISTER_COMPONENT(PrivacyPolicy, "PrivacyPolicy")
