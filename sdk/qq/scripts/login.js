// The login. zozirov.tauth chooses the route: the QQ or QZone app when an installed one takes a login request,
// else the login web page; zozirov.oauth is the login state the native session mirrors; zozirov.localresult and
// zozirov.result take what the native side hands back. ES5.
zozirov.namespace('tauth');
zozirov.namespace('localresult');
zozirov.namespace('result');

// The mirrored login state. A value the native side has not got arrives as the text "(null)" and is kept as empty.
zozirov.oauth = (function () {
    var state = { accessToken: '', openId: '', expirationDate: 0 };
    var mirror = {};
    function text(value) {
        value = value === null || value === undefined ? '' : String(value);
        return value === '(null)' ? '' : value;
    }
    Object.defineProperty(mirror, 'accessToken', {
        enumerable: true,
        get: function () { return state.accessToken; },
        set: function (value) { state.accessToken = text(value); }
    });
    Object.defineProperty(mirror, 'openId', {
        enumerable: true,
        get: function () { return state.openId; },
        set: function (value) { state.openId = text(value); }
    });
    Object.defineProperty(mirror, 'expirationDate', {
        enumerable: true,
        get: function () { return state.expirationDate; },
        set: function (value) {
            var milliseconds = Number(value);
            state.expirationDate = isFinite(milliseconds) && milliseconds > 0 ? milliseconds : 0;
        }
    });
    return mirror;
})();

zozirov.tauth.appId = '';

zozirov.tauth.init = function (appId) {
    zozirov.tauth.appId = String(appId);
    return 'true';
};

// The scheme the apps and the browser answer with.
zozirov.tauth.appScheme = function () {
    return 'zozirov' + zozirov.tauth.appId;
};

zozirov.tauth.canOpen = function (url) {
    return !!window.openApi && window.openApi.isAppVersion(JSON.stringify({ url: url })) === 'true';
};

zozirov.tauth.qqVersion = function () {
    var probes = [['mqqopensdkapiV2://qqapp', 3], ['mqqOpensdkSSoLogin://qqapp', 2], ['mqq://qqapp', 1]];
    for (var i = 0; i < probes.length; i++) if (zozirov.tauth.canOpen(probes[i][0])) return probes[i][1];
    return 0;
};

zozirov.tauth.qzoneVersion = function () {
    var probes = [['mqzoneopensdkapiV2://qzapp', 5], ['mqzoneopensdkapi19://qzapp', 4],
        ['mqzoneopensdkapi://qzapp', 3], ['mqzoneopensdk://qzapp', 2], ['mqzone://qzapp', 1]];
    for (var i = 0; i < probes.length; i++) if (zozirov.tauth.canOpen(probes[i][0])) return probes[i][1];
    return 0;
};

// The login request the app reads from the pasteboard.
zozirov.tauth.request = function (permissions) {
    var api = window.openapi;
    return JSON.stringify({
        permission: String(permissions),
        appid: zozirov.tauth.appId,
        appScheme: zozirov.tauth.appScheme(),
        ResponseType: 'token',
        jsVersion: api.getJSVersion() || '',
        bundleId: api.getBundleIdentifier() || ''
    });
};

// Writes the request where the app reads it (the general pasteboard when the app supports it) and opens the app
// with the address naming it; true when the app was opened.
zozirov.tauth.openApp = function (permissions, general, prefix, suffix) {
    var api = window.openapi, request = zozirov.tauth.request(permissions);
    var place = general ? api.saveDictionaryByGeneralPastboardWithSchema(request) : api.saveDictionary(request);
    if (!place) return false;
    var url = prefix + zozirov.tauth.appScheme() + '/' + place + suffix + '?generalpastboard=' + (general ? '1' : '0');
    return api.openURL(JSON.stringify({ url: url })) === 'true';
};

zozirov.tauth.viaApp = function (permissions) {
    var api = window.openapi;
    if (!api || !window.openApi) return false;
    if (zozirov.tauth.qqVersion() >= 2) {
        var qqGeneral = api.isSupportPastboard(JSON.stringify({ url: 'mqqopensdkapiV2://' })) === 'true';
        if (zozirov.tauth.openApp(permissions, qqGeneral, 'mqqOpensdkSSoLogin://SSoLogin/', '')) return true;
    }
    if (zozirov.tauth.qzoneVersion() > 2) {
        var qzoneGeneral = api.isSupportPastboard(JSON.stringify({ url: 'mqzoneopensdkapiV2://' })) === 'true';
        if (zozirov.tauth.openApp(permissions, qzoneGeneral, 'mqzoneopensdkapi://qzapp/', '/0')) return true;
    }
    return false;
};

// The login web page; extra holds isAdd and accessToken for an incremental authorization.
zozirov.tauth.viaWeb = function (permissions, extra) {
    if (!window.oauth) return false;
    var params = { permission: String(permissions), appid: zozirov.tauth.appId, appScheme: zozirov.tauth.appScheme() };
    if (extra) {
        params.isAdd = extra.isAdd;
        params.accessToken = extra.accessToken;
    }
    return window.oauth.authorizeInWebviewKitWithParams(JSON.stringify(params)) === 'true';
};

zozirov.tauth.login = function (permissions) {
    if (zozirov.tauth.viaApp(permissions)) return 'true';
    return zozirov.tauth.viaWeb(permissions, null) ? 'true' : 'false';
};

zozirov.tauth.inAuth = function (permissions) {
    var extra = { isAdd: '1', accessToken: zozirov.oauth.accessToken };
    return zozirov.tauth.viaWeb(permissions, extra) ? 'true' : 'false';
};

// A URL the app was opened with that no native part claimed (URL-encoded): an app's reply, a browser login's
// return or a message of a Zozirov app. "YES" when it was the login's.
zozirov.localresult.handleAuthorizeResult = function (encoded) {
    var url;
    try {
        url = decodeURIComponent(String(encoded).replace(/\+/g, ' '));
    } catch (e) {
        return 'NO';
    }
    if (!window.oauth) return 'NO';
    var own = zozirov.tauth.appScheme().toLowerCase() + '://', lower = url.toLowerCase();
    var argument = JSON.stringify({ urlStr: String(encoded) });
    if (lower.indexOf(own + 'qzapp/') === 0) return window.oauth.jsCallHandleOpenUrlByOpenApi(argument) || 'NO';
    if (window.oauth.jsCallHandleOpenURLByOAuth(argument) === 'YES') return 'YES';
    return lower.indexOf(own) === 0 ? 'YES' : 'NO';
};

zozirov.result.loginComplete = function (accessToken, openId, expirationDate) {
    zozirov.oauth.accessToken = accessToken;
    zozirov.oauth.openId = openId;
    zozirov.oauth.expirationDate = expirationDate;
    zozirov.result.logins = (zozirov.result.logins || 0) + 1;
    return 'true';
};
