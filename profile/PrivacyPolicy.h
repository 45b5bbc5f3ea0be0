#pragma once
// The consent screen: legal terms and privacy policy in the interface language; its accept button
// works only while the agreement toggle is on.
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/widgets.h"

class PrivacyPolicy : public engine::Component {
 public:
  std::vector<engine::GameObject*> privacygos;  // English, Spanish, Chinese
  engine::Button* acceptBtn = nullptr;
  // Optional: says, in the interface language, that the data saved on the phone could not be
  // read and was set aside (the reason a returning trainee is asked for the profile again).
  engine::Text* storeNoticeText = nullptr;
  std::string enzhLegalURL = SiteAddress() + "/legal-terms/";
  std::string esLegalURL = SiteAddress() + "/es/terminos-legales/";
  std::string enzhPrivacyURL = SiteAddress() + "/privacy-policy/";
  std::string esPrivacyURL = SiteAddress() + "/es/politica-de-privacidad/";

  void Start() override;
  void PrivacyAgreed(bool agreed);
  void EnZHLegalTerm();
  void EsLegalTerm();
  void EnZHPrivacyPolicy();
  void EsPrivacyPolicy();

  static std::string StoreNoticeWords(int languageNumber);
  // The maker's web site, a deployment setting ("site_address").
  static std::string SiteAddress();
  static void Bind(engine::ClassBuilder<PrivacyPolicy>& c);
};
