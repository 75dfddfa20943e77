#pragma once

// The share components the app's single shares need (the social kit finds them by the names
// "VDSocialShareComponent_weixin", "_qq" and "_thirdplatform"):
// - weixin: WeChat must be installed (else 1003) and, for Moments, recent enough (else 1004); then the kit's WeChat
//   handler sends the share.
// - qq: the QQ client must be installed (else 1006) and recent enough (else 1007); then the kit's QQ handler.
// - thirdplatform (Sina Weibo and the other logged-in platforms): the social open API's share with the stored
//   token (without a valid one, 102); the service's answer is the result.
// Each reports once through the result block: 0 success, 2 cancelled, 1 with the kit's error.
namespace ZRShareComponents {
void registerClasses();
} // namespace ZRShareComponents
