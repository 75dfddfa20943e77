// The open platform's calls that the native session asks for (zozirov.info, zozirov.qzone, zozirov.weibo,
// zozirov.pub), the story page's hand-over (zozirov.localresult.sendStory), the replies the session parks for the
// script (zozirov.result.httpResponse) and the script's web window (appUtils). Each call is category.function
// (callback, callback): the callback names the session delegate's operation that gets the reply. ES5.
zozirov.namespace('info');
zozirov.namespace('qzone');
zozirov.namespace('weibo');
zozirov.namespace('pub');
zozirov.namespace('localresult');
zozirov.namespace('result');
zozirov.namespace('api');

// The open platform's mobile endpoint the calls go to, as the session hands it over (its deployment setting);
// no call is sent without one.
zozirov.api.base = '';

// The native hand-over each running call's reply takes, by callback.
zozirov.api.handovers = {};

// Whether the application itself asked for the user information (and so hears the reply).
zozirov.result.userGetUserInfo = false;
zozirov.result.shouldUserGetUserInfo = function () {
    return zozirov.result.userGetUserInfo ? 'true' : 'false';
};

// Sends the call through the session: GET with the given parameters, POST with those the session parked under
// the callback. 'true' when it was sent.
zozirov.api.call = function (method, path, callback, handover, params) {
    var state = zozirov.oauth, session = window.oauth;
    if (!session || !zozirov.api.base || !state.accessToken || !state.openId) return 'false';
    var args = {
        url: zozirov.api.base + path,
        accesstoken: state.accessToken,
        openid: state.openId,
        appid: zozirov.tauth ? zozirov.tauth.appId : '',
        callback: String(callback)
    };
    zozirov.api.handovers[args.callback] = handover;
    if (method === 'GET') {
        args.params = params || {};
        session.httpGet(JSON.stringify(args));
    } else {
        args.key = args.callback;
        session.httpPost(JSON.stringify(args));
    }
    return 'true';
};

zozirov.result.httpResponse = function (key, callback) {
    var session = window.oauth;
    if (!session) return 'false';
    var handover = zozirov.api.handovers[callback] || 'httpJsResponseCallbackType2';
    delete zozirov.api.handovers[callback];
    session[handover](JSON.stringify({ key: String(key), callback: String(callback) }));
    return 'true';
};

zozirov.info.getUserInfo = function (callback) {
    var shown = callback === 'getUserInfoResponse:';
    zozirov.result.userGetUserInfo = shown;
    return zozirov.api.call('GET', 'user/get_user_info', callback,
        shown ? 'httpJsResponseCallbackUserInfo' : 'httpJsResponseNotShowCallbackUserInfo');
};
zozirov.info.getVipUserInfo = function (callback) {
    return zozirov.api.call('GET', 'user/get_vip_info', callback, 'httpJsResponseCallbackType2');
};
zozirov.info.getVipUserRichInfo = function (callback) {
    return zozirov.api.call('GET', 'user/get_vip_rich_info', callback, 'httpJsResponseCallbackType2');
};
zozirov.qzone.listAlbum = function (callback) {
    return zozirov.api.call('GET', 'photo/list_album', callback, 'httpJsResponseCallbackType2');
};
zozirov.qzone.listPhotos = function (callback) {
    return zozirov.api.call('POST', 'photo/list_photo', callback, 'httpJsResponseCallbackType2');
};
zozirov.qzone.addShare = function (callback) {
    return zozirov.api.call('POST', 'share/add_share', callback, 'httpJsResponseCallbackType2');
};
zozirov.qzone.uploadPicture = function (callback) {
    return zozirov.api.call('POST', 'photo/upload_pic', callback, 'httpJsResponseCallbackType2');
};
zozirov.qzone.addAlbum = function (callback) {
    return zozirov.api.call('POST', 'photo/add_album', callback, 'httpJsResponseCallbackType2');
};
zozirov.qzone.sendBlog = function (callback) {
    return zozirov.api.call('POST', 'blog/add_one_blog', callback, 'httpJsResponseCallbackType2');
};
zozirov.qzone.sendShuoshuo = function (callback) {
    return zozirov.api.call('POST', 'shuoshuo/add_topic', callback, 'httpJsResponseCallbackType2');
};
zozirov.weibo.checkFans = function (callback) {
    return zozirov.api.call('POST', 'user/check_page_fans', callback, 'httpJsResponseCallbackType2');
};
zozirov.weibo.nickTips = function (callback) {
    return zozirov.api.call('POST', 'relation/match_nick_tips_weibo', callback, 'httpJsResponseCallbackType2');
};
zozirov.weibo.atFriends = function (callback) {
    return zozirov.api.call('POST', 'relation/get_intimate_friends_weibo', callback, 'httpJsResponseCallbackType2');
};
// A call of the application's own: the key is both the path below the endpoint and the callback.
zozirov.pub.jscall = function (key) {
    return zozirov.api.call('POST', String(key), key, 'httpJsResponseCallback');
};

// The story: the session publishes the parameters it parked, with the mirrored token and open id.
zozirov.localresult.sendStory = function () {
    var session = window.oauth, state = zozirov.oauth;
    if (!session) return 'false';
    var answer = session.sendStoryImple(JSON.stringify({ accesstoken: state.accessToken, openid: state.openId }));
    return answer === 'YES' ? 'true' : 'false';
};

// The script's web window: pages of the web load; an address of the application's own scheme ends the page.
var appUtils = window.appUtils || {};
appUtils.nativeWebViewCallback = function (url) {
    url = String(url);
    if (/^https?:\/\//i.test(url) || url === 'about:blank') return 'true';
    if (window.oauth && zozirov.tauth && url.toLowerCase().indexOf(zozirov.tauth.appScheme().toLowerCase() + '://') === 0) {
        window.oauth.closeNativeWebView();
    }
    return 'false';
};
window.appUtils = appUtils;
