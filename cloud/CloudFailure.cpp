/*
 * Picks the message a board shows after a cloud request failed. The error kind is first reduced to
 * two cases, connection or refusal, which selects a set of texts; the language number then picks
 * one text from the set. The functions keep no state, so they may be called in any order.
 */
#include "cloud/CloudFailure.h"

namespace CloudFailure {

namespace {
// One message in three languages; a new language needs a field here, a text in each constant and a
// case in In().
struct Words {
  const char* en;
  const char* es;
  const char* zh;
  // 1 gives es, 2 gives zh, and anything else, negative numbers included, falls through to en.
  std::string In(int lang) const { return lang == 1 ? es : lang == 2 ? zh : en; }
};

constexpr Words kResultsOffline{
    "Your results could not be sent: the results service could not be reached. They are kept on this phone and "
    "sent the next time the score board opens, or tap Retry.",
    "No se pudieron enviar tus resultados: no se pudo conectar con el servicio de resultados. Se guardan en este "
    "teléfono y se enviarán la próxima vez que abras el marcador, o pulsa Reintentar.",
    "无法发送你的成绩：无法连接成绩服务。成绩已保存在本机，下次打开成绩板时会再次发送，也可以点击重试。"};
constexpr Words kResultsRefused{
    "The results service did not accept your results. They are kept on this phone; tap Retry or try again later.",
    "El servicio de resultados no aceptó tus resultados. Se guardan en este teléfono; pulsa Reintentar o "
    "inténtalo más tarde.",
    "成绩服务未接受你的成绩。成绩已保存在本机；请点击重试或稍后再试。"};
constexpr Words kStatsOffline{
    "The statistics could not be updated: the statistics service could not be reached. The figures shown are "
    "from your last visit; tap Retry to try again.",
    "No se pudieron actualizar las estadísticas: no se pudo conectar con el servicio de estadísticas. Las cifras "
    "son las de tu última visita; pulsa Reintentar para volver a intentarlo.",
    "无法更新统计数据：无法连接统计服务。显示的是你上次查看时的数据；点击重试可再试一次。"};
constexpr Words kStatsRefused{
    "The statistics service did not answer as expected. The figures shown are from your last visit; tap Retry "
    "to try again.",
    "El servicio de estadísticas no respondió como se esperaba. Las cifras son las de tu última visita; pulsa "
    "Reintentar para volver a intentarlo.",
    "统计服务的回应异常。显示的是你上次查看时的数据；点击重试可再试一次。"};
// The None pair leaves out the sentence about last visit's figures, for a board that has none to
// show.
constexpr Words kStatsOfflineNone{
    "The statistics could not be loaded: the statistics service could not be reached. Tap Retry to try again.",
    "No se pudieron cargar las estadísticas: no se pudo conectar con el servicio de estadísticas. Pulsa "
    "Reintentar para volver a intentarlo.",
    "无法加载统计数据：无法连接统计服务。点击重试可再试一次。"};
constexpr Words kStatsRefusedNone{
    "The statistics service did not answer as expected. Tap Retry to try again.",
    "El servicio de estadísticas no respondió como se esperaba. Pulsa Reintentar para volver a intentarlo.",
    "统计服务的回应异常。点击重试可再试一次。"};
constexpr Words kProfile{
    "Your profile has no e-mail or country, so your results cannot be sent or compared.",
    "Tu perfil no tiene correo electrónico o país, así que tus resultados no se pueden enviar ni comparar.",
    "你的个人资料缺少电子邮件或国家，因此无法发送或比较你的成绩。"};
}  // namespace

bool IsConnection(engine::CloudErrorKind kind) {
  using K = engine::CloudErrorKind;
  // Throttling and server errors count as connection trouble although an answer came; other kinds,
  // such as ConditionFailed, read as a refusal.
  return kind == K::Network || kind == K::Timeout || kind == K::Throttled || kind == K::ServerError;
}

std::string ResultsNotSent(engine::CloudErrorKind kind, int lang) {
  return (IsConnection(kind) ? kResultsOffline : kResultsRefused).In(lang);
}
std::string StatisticsNotLoaded(engine::CloudErrorKind kind, int lang, bool figuresKept) {
  // Timeout with lang 1 and no kept figures gives the Spanish text of kStatsOfflineNone; with kept
  // figures it is that of kStatsOffline.
  if (!figuresKept) return (IsConnection(kind) ? kStatsOfflineNone : kStatsRefusedNone).In(lang);
  return (IsConnection(kind) ? kStatsOffline : kStatsRefused).In(lang);
}
std::string ProfileIncomplete(int lang) { return kProfile.In(lang); }

}  // namespace CloudFailure
