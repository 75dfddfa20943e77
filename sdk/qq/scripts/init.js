// The SDK's first script: the zozirov namespace and what every later script of the package builds on. ES5.
var zozirov = window.zozirov || {};

zozirov.version = '1';

// Makes (or finds) the object at a dotted path below zozirov.
zozirov.namespace = function (path) {
    var parts = String(path).split('.'), node = zozirov;
    for (var i = 0; i < parts.length; i++) {
        if (typeof node[parts[i]] !== 'object' || node[parts[i]] === null) node[parts[i]] = {};
        node = node[parts[i]];
    }
    return node;
};

// The login state the native session mirrors into the script.
zozirov.oauth = zozirov.oauth || { accessToken: '', openId: '', expirationDate: 0 };

// Writes through the native log sink when it is registered, else to the console.
zozirov.log = function (text) {
    if (window.log && typeof window.log.d === 'function') return window.log.d('zozirov', String(text));
    console.log('[zozirov] ' + text);
    return null;
};

zozirov.netmonitor = {
    status: '',
    statusChanged: function (status) {
        zozirov.netmonitor.status = String(status);
        return 'true';
    }
};
