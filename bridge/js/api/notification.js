// window.__ORBEL__.notification: system notifications, shown through the page's
// Notification (which the notification command set's page script provides).
if ('__ORBEL__' in window) {
  var __ORBEL_PLUGIN_NOTIFICATION__ = (function () {
    'use strict';
    const { invoke, addPluginListener } = window.__ORBEL__.core;

    const ScheduleEvery = Object.freeze({
      Year: 'year',
      Month: 'month',
      TwoWeeks: 'twoWeeks',
      Week: 'week',
      Day: 'day',
      Hour: 'hour',
      Minute: 'minute',
      Second: 'second',
    });

    const Importance = Object.freeze({ None: 0, Min: 1, Low: 2, Default: 3, High: 4 });

    const Visibility = Object.freeze({ Secret: -1, Private: 0, Public: 1 });

    // When a notification is shown: at a date, after an interval, or every so often. Only
    // one of the three members is set.
    class Schedule {
      constructor(at, interval, every) {
        this.at = at;
        this.interval = interval;
        this.every = every;
      }

      static at(date, repeating = false, allowWhileIdle = false) {
        return new Schedule({ date, repeating, allowWhileIdle }, undefined, undefined);
      }

      static interval(interval, allowWhileIdle = false) {
        return new Schedule(undefined, { interval, allowWhileIdle }, undefined);
      }

      static every(kind, count, allowWhileIdle = false) {
        return new Schedule(undefined, undefined, { interval: kind, count, allowWhileIdle });
      }
    }

    async function isPermissionGranted() {
      const permission = window.Notification.permission;
      if (permission !== 'default') return permission === 'granted';
      return invoke('plugin:notification|is_permission_granted');
    }

    async function requestPermission() {
      return window.Notification.requestPermission();
    }

    function sendNotification(options) {
      if (typeof options === 'string') {
        new window.Notification(options);
      } else {
        new window.Notification(options.title, options);
      }
    }

    async function registerActionTypes(types) {
      return invoke('plugin:notification|register_action_types', { types });
    }

    async function pending() {
      return invoke('plugin:notification|get_pending');
    }

    async function cancel(notifications) {
      return invoke('plugin:notification|cancel', { notifications });
    }

    async function cancelAll() {
      return invoke('plugin:notification|cancel');
    }

    async function active() {
      return invoke('plugin:notification|get_active');
    }

    async function removeActive(notifications) {
      return invoke('plugin:notification|remove_active', { notifications });
    }

    async function removeAllActive() {
      return invoke('plugin:notification|remove_active');
    }

    async function createChannel(channel) {
      return invoke('plugin:notification|create_channel', { ...channel });
    }

    async function removeChannel(id) {
      return invoke('plugin:notification|delete_channel', { id });
    }

    async function channels() {
      return invoke('plugin:notification|listChannels');
    }

    async function onNotificationReceived(cb) {
      return addPluginListener('notification', 'notification', cb);
    }

    async function onAction(cb) {
      return addPluginListener('notification', 'actionPerformed', cb);
    }

    return Object.freeze({
      isPermissionGranted,
      requestPermission,
      sendNotification,
      registerActionTypes,
      pending,
      cancel,
      cancelAll,
      active,
      removeActive,
      removeAllActive,
      createChannel,
      removeChannel,
      channels,
      onNotificationReceived,
      onAction,
      Schedule,
      ScheduleEvery,
      Importance,
      Visibility,
    });
  })();
  Object.defineProperty(window.__ORBEL__, 'notification', { value: __ORBEL_PLUGIN_NOTIFICATION__, enumerable: true });
}
